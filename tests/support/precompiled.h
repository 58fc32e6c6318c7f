#pragma once
// Headers that nearly every test file includes, compiled once per test
// program instead of once per file: GoogleTest alone is most of a small test
// file's compile time. Only headers from outside the project belong here, so
// that editing the project never rebuilds the precompiled header.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
