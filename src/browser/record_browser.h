#pragma once

#include "browser/browser_context.h"

namespace tabulon::browser {

// The Record browser on context.table. Opens the table for reading and writing, starts
// at start.startRecord when that names a record, and returns how it ended.
BrowserExit RunBrowser(const BrowserContext& context, const BrowserStart& start = {});

}  // namespace tabulon::browser
