// The page, its style and its script, built into the binary from page/ so
// that the panel works on a site without internet.
#pragma once

extern "C" {
extern const char KVHOST_PANEL_HTML[];
extern const char KVHOST_PANEL_CSS[];
extern const char KVHOST_PANEL_JS[];
}
