#pragma once

namespace orlenta {
struct App;

// Registers the downloads state over the receipts database in the data folder, or over a
// database in memory for this run when that file cannot be used. Throws sqlite::Error when
// even the memory one fails. An already registered state stays.
void open_downloads(App& app);

}  // namespace orlenta
