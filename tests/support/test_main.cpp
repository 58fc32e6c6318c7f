// The main of the test programs that need no set-up of their own.

#include "tests/support/run_all_tests.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return orvelle_test::RunAllTests();
}
