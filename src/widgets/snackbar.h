#pragma once

#include <QLabel>
#include <QString>

class QTimer;

// The transient message at the bottom of a window. One per window, shown over the
// content for a few seconds; a new message replaces the one showing. Its colour
// carries the meaning.
class Snackbar : public QLabel {
    Q_OBJECT
public:
    enum class Kind { Success, Warning, Error, Info };
    static constexpr int kDefaultMs = 4000;

    // Shows the message in the window that holds `context`, or in that window's
    // MessageLine where it has one.
    static void showMessage(QWidget* context, const QString& text, Kind kind, int ms = kDefaultMs);
    // The window's snackbar, made on first use.
    static Snackbar* of(QWidget* context);

    Kind kind() const { return _kind; }
    // Puts the text on a message label and colours it by its kind, as the style sheet
    // knows them: kind "success", "warning", "error" or "info".
    static void dress(QLabel* label, const QString& text, Kind kind);
    // Room to leave free at the right edge (floating buttons there).
    void setRightInset(int pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit Snackbar(QWidget* window);
    void present(const QString& text, Kind kind, int ms);
    void place();

    Kind _kind = Kind::Info;
    int _rightInset = 0;
    QTimer* _timer;
};
