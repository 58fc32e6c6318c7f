#pragma once
// The standard headers most of the layers' sources include, compiled once
// for every library (see _orvelle_layer_pch in cmake/orvelle.cmake). Only
// headers from outside the project belong here, so that editing the project
// never rebuilds the precompiled header.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
