#pragma once

// The reason a refused chain gives the user, in the current language: what
// is wrong and with which certificate ("the intermediate ... expired on
// ..."), so that whoever runs the server knows what to fix.

#include <string>

#include "security/x509/chain_problem.h"

namespace orvelle {

// The sentence for Problem; '' when it holds none.
std::string ChainProblemText(const TScChainProblem& problem);

}  // namespace orvelle
