#pragma once
namespace orlenta {

struct App;

// Unlocked when no lock state is registered yet.
bool is_unlocked(const App& app);
// Throws CommandError("locked") while the application is locked.
void ensure_unlocked(const App& app);

}  // namespace orlenta
