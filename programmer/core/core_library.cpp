// Anchors the core library so it links before its first module lands.
namespace quenlor::core {
int libraryAnchor() { return 0; }
}  // namespace quenlor::core
