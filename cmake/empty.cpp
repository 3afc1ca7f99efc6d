// Keeps every library non-empty until its first module lands.
namespace dz_build { int libraryAnchor = 0; }
