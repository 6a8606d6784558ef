// Matching of names against masks with * and ?.
#ifndef BUNDOR_SUPPORT_WILDCARD_H_
#define BUNDOR_SUPPORT_WILDCARD_H_

#include <string>

namespace bundor {

// True when the whole name fits the whole mask: "*" stands for any run of
// characters, "?" for exactly one; every other character for itself,
// compared exactly (callers upper-case both sides). An empty mask matches
// only the empty name; an empty name matches no other mask, not even "*".
bool WildcardMatch(const std::string& name, const std::string& mask);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_WILDCARD_H_
