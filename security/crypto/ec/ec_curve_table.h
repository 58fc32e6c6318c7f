#pragma once

// The curve table and its look-ups; the declarations live with the curve
// interface so that every curve class sees them.
#include "security/crypto/ec/elliptic_curve.h"
