// A library whose load can fail in its initialisers. Built as variants:
//   RAISE_IN_STATIC_OBJECT         a static object's constructor raises (for C++ that is
//                                  std::terminate);
//   RAISE_IN_CONSTRUCTOR_FUNCTION  a constructor function raises.
#include <stdexcept>
#include <string>

namespace {

// Made before the raising initialiser; undone when the failed library is unloaded again.
std::string gMadeFirst(100, 'x');

#ifdef RAISE_IN_STATIC_OBJECT
struct TRaising {
    TRaising() { throw std::runtime_error("static object refused"); }
};
TRaising gRaising;
#endif

#ifdef RAISE_IN_CONSTRUCTOR_FUNCTION
__attribute__((constructor)) void RaiseWhileLoading() { throw std::logic_error("constructor function refused"); }
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) int LibraryFixtureAnswer() { return static_cast<int>(gMadeFirst.size()); }
