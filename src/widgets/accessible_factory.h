#pragma once

// How assistive technology sees the widgets that paint themselves: a QR code or an
// avatar as a picture, the range slider as a slider with its values, rather than as
// empty panes, and the toggle switch as a check box that clicks. Each such widget calls
// install() when made; it installs once.
namespace AccessibleFactory {
void install();
}
