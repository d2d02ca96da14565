/*
 * Checks where a command's outputs go before any is opened. Each given path must resolve to a
 * place fit for writing. Then none may bear a name a scan removes, lie in the quarantine or the
 * data folder, or be another output or an input of the same command. The first refusal is printed
 * and ends the check.
 */
#include "cli/paths/outputs.h"

#include "cli/console/console.h"
#include "cli/own_files/folders.h"
#include "cli/paths/output_rules.h"
#include "cli/paths/path_forms.h"
#include "cli/text/windows_text.h"

namespace {

std::string lastNameInUtf8(const std::wstring& path) {
    // A path without a backslash is its own last name.
    const std::size_t separator = path.find_last_of(L'\\');
    return utf8FromWide(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

// The other file of the command this output is, or empty.
std::wstring clashOf(const NamedOutput& output,
                     const std::vector<NamedOutput>& outputs,
                     const std::vector<NamedPlace>& inputs) {
    // Addresses, not places, tell an output from itself, so two entries naming one place still
    // clash.
    for (const NamedOutput& other : outputs) {
        if (&other != &output && samePlace(other.place, output.place))
            return L"the " + other.what;
    }
    for (const NamedPlace& input : inputs) {
        if (samePlace(input.place, output.place))
            return input.what;
    }
    return std::wstring();
}

}  // namespace

bool outputsAllowed(std::vector<NamedOutput>& outputs, const std::vector<NamedPlace>& inputs, bool targetNamesAllowed) {
    for (NamedOutput& output : outputs) {
        std::wstring why;
        if (!placeOf(wideFromPath(output.given), PathUse::writeFile, output.place, why)) {
            printError(L"refused the " + output.what + L" " + wideFromPath(output.given) + L": " + why);
            return false;
        }
    }
    // Each identity is read once for all outputs. A folder identityAt cannot find has its check
    // skipped, since nothing can lie in it.
    FileIdentity quarantine;
    FileIdentity data;
    const bool quarantineThere = identityAt(quarantineRoot(), quarantine);
    const bool dataThere = identityAt(dataFolder(), data);
    for (const NamedOutput& output : outputs) {
        OutputFacts facts;
        // An empty name stands in when target names are allowed.
        facts.name = targetNamesAllowed ? std::string() : lastNameInUtf8(output.place.path);
        facts.insideQuarantine = quarantineThere && liesInside(output.place, quarantine);
        facts.insideDataFolder = dataThere && liesInside(output.place, data);
        facts.sameFileAs = utf8FromWide(clashOf(output, outputs, inputs));
        const std::string fault = outputFault(facts);
        if (!fault.empty()) {
            printError(L"refused the " + output.what + L" " + wideFromPath(output.given) + L": " + wideFromUtf8(fault));
            return false;
        }
    }
    return true;
}

std::wstring checkedPathOf(const std::vector<NamedOutput>& outputs, const std::string& given) {
    for (const NamedOutput& output : outputs) {
        // An empty given never matches, so an output not asked for yields an empty path.
        if (!given.empty() && output.given == given)
            return output.place.path;
    }
    return std::wstring();
}

bool reportFolderAllowed(const std::wstring& folder, std::wstring& why) {
    const PathForm form = plainFormOf(utf8FromWide(folder));
    // A prefixed form is refused with a request for the plain one; any other refusal keeps its own
    // text.
    if (!form.refusal.empty() || form.prefixed) {
        why = form.refusal.empty() ? L"give it in its plain form" : wideFromUtf8(form.refusal);
        return false;
    }
    FileIdentity data;
    const Place place = placeAt(folder);
    if (identityAt(dataFolder(), data) && liesInside(place, data)) {
        why = L"it lies in the program's own data folder";
        return false;
    }
    return true;
}
