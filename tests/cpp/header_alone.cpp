// The C++ layer needs nothing but itself: this unit includes it alone.
#include "vornel/vornel.hpp"
