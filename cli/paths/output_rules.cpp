/*
 * Gives the first reason an output is refused, checked in a fixed order, or empty when none
 * applies.
 */
#include "cli/paths/output_rules.h"

#include "cli/quarantine/rules.h"

std::string outputFault(const OutputFacts& facts) {
    if (isTargetName(facts.name))
        return "it bears a name the scan removes";
    // Asked before the data folder, which holds the quarantine, so the narrower reason is given.
    if (facts.insideQuarantine)
        return "it lies in the quarantine";
    if (facts.insideDataFolder)
        return "it lies in the program's own data folder";
    if (!facts.sameFileAs.empty())
        return "it is " + facts.sameFileAs + " too";
    return std::string();
}
