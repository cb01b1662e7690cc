// Compiled with the include path of one layer and a header it must not see
// (tests/CMakeLists.txt): the build of this file has to fail.
#include FORBIDDEN_HEADER
