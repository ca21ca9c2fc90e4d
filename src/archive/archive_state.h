#pragma once
namespace orlenta {

// The archive's managed state (store, rate window, back-off); built out by the archive.
class ArchiveState {
 public:
  ArchiveState() = default;
};

}  // namespace orlenta
