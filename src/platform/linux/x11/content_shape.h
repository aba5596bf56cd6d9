#pragma once
// A see-through window without a compositing manager: X draws what the page leaves clear as
// black, so the window is shaped (X Shape extension, through GDK) to the pixels the page draws,
// read from snapshots of its view while the window is shown. With a compositor the shape is
// taken away. Follows a compositor that starts or stops (_NET_WM_CM_S<screen>, which GDK
// watches), and tells the page by the class "no-compositor" on its root element while there is
// none. Main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace dunra {

/// Shapes `window` to what `view`, its only child, draws, whenever no compositor runs; for the
/// life of the window (windows of the shell are never destroyed).
void shape_to_content_without_compositor(GtkWidget* window, WebKitWebView* view);

}  // namespace dunra
