#pragma once
#include <string>

namespace zelvo::host {

// 128 bits from the kernel's generator, as 32 lower-case hex digits.
std::string random_token();

}  // namespace zelvo::host
