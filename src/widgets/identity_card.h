#pragma once

#include "models/identity.h"

#include <QColor>
#include <QFrame>

class QVBoxLayout;

// One identity in the identity list. From 600 pixels of width on it is a row (avatar
// with its badges, name, profile lines, buttons at the end); narrower it is a column
// (avatar, name and labels; profile lines; buttons under them). Clicking the card
// elsewhere than on a button asks for the details, once the profile has been loaded; so
// do Enter and Space while the card has the keyboard focus.
// A profile the node does not know shows "Not registered" in place of its durability.
//
// Named parts: identityCard (property isDefault), wideLayout and narrowLayout, each
// with identityName, typeLabel / defaultLabel (narrow), durabilityText, durabilityBar
// or notRegisteredText, notRegisteredReason, detailsHint, loadingLine, and the
// buttons updateButton, editButton, setDefaultButton, exportButton, deleteButton.
class IdentityCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 600;

    explicit IdentityCard(const Identity& identity, QWidget* parent = nullptr);

    const Identity& identity() const { return _identity; }
    bool isWide() const;
    // Green from 0.7 on, orange from 0.4, red below.
    static QColor durabilityColor(double durability);

signals:
    void updateRequested(const Identity& identity);
    void editRequested(const Identity& identity);
    void setDefaultRequested(const Identity& identity);
    void exportRequested(const Identity& identity);
    void deleteRequested(const Identity& identity);
    void detailsRequested(const Identity& identity);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* _buildWide();
    QWidget* _buildNarrow();
    QWidget* _profileLines(QWidget* parent) const;
    void _addDurabilityLines(QVBoxLayout* column, QWidget* lines) const;
    void _addNotRegisteredLines(QVBoxLayout* column, QWidget* lines) const;
    QWidget* _buttons(QWidget* parent);
    QWidget* _name(QWidget* parent) const;

    Identity _identity;
    QWidget* _wide;
    QWidget* _narrow;
};
