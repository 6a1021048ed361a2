#pragma once

#include <QWidget>

// A slider with two handles over [minimum, maximum], in a given number of equal steps:
// the low handle never passes the high one. Drag a handle with the mouse, or use the
// keyboard: Tab goes from the low handle to the high one (Shift+Tab back), the arrow
// keys move the focused handle one step, Home and End to the ends.
//
// `valuesChanged` follows every move; `released` comes once the user lets go (mouse
// released, or after each key).
class RangeSlider : public QWidget {
    Q_OBJECT
public:
    enum class Handle { Low, High };

    explicit RangeSlider(QWidget* parent = nullptr);

    // At least one step; a range whose ends coincide has one step of zero width.
    void setRange(double minimum, double maximum, int steps);
    void setValues(double low, double high);
    double low() const { return _low; }
    double high() const { return _high; }
    double minimum() const { return _minimum; }
    double maximum() const { return _maximum; }
    int steps() const { return _steps; }
    Handle focusedHandle() const { return _focused; }
    double focusedValue() const { return _focused == Handle::Low ? _low : _high; }
    // Moves the focused handle as a key would (assistive technology sets values so).
    void setFocusedValue(double value);
    // The range as the handles' labels show it, for assistive technology.
    QString valueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valuesChanged(double low, double high);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    double _stepSize() const;
    double _snap(double value) const;
    double _valueAt(int x) const;
    int _xOf(double value) const;
    QRect _track() const;
    void _move(Handle handle, double value);
    void _changed();

    double _minimum = 0;
    double _maximum = 1;
    int _steps = 1;
    double _low = 0;
    double _high = 1;
    Handle _focused = Handle::Low;
    bool _dragging = false;
};
