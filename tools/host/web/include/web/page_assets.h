// The page, its style, its script and its icon, built into the binary from page/ so
// that the panel works on a site without internet.
#pragma once

extern "C" {
extern const char KVHOST_PANEL_HTML[];
extern const char KVHOST_PANEL_CSS[];
extern const char KVHOST_PANEL_JS[];
extern const char KVHOST_PANEL_SVG[];
}
