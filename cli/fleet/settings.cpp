#include "cli/fleet/settings.h"

#include <algorithm>
#include <cctype>

#include "cli/text/ascii.h"

namespace {

struct Word {
    const char* text;
    int value;
};

// What a key takes: one of a few words, a whole number within bounds, or a folder.
struct SettingKey {
    const char* key;
    std::vector<Word> words;  // empty: a number or a folder
    int least;
    int most;  // 0: a folder
};

const std::vector<SettingKey>& keyTable() {
    static const std::vector<SettingKey> keys = {
        {"mode",
         {{"report-only", static_cast<int>(FleetMode::reportOnly)},
          {"clean", static_cast<int>(FleetMode::clean)},
          {"off", static_cast<int>(FleetMode::off)}},
         0,
         0},
        {"report-folder", {}, 0, 0},
        {"if-cad-running",
         {{"end", static_cast<int>(CadPolicy::end)},
          {"wait", static_cast<int>(CadPolicy::wait)},
          {"skip", static_cast<int>(CadPolicy::skip)}},
         0,
         0},
        {"wait-minutes", {}, 1, 1440},
        {"history-days", {}, 1, 3650},
        {"quarantine-days", {}, 1, 3650},
        {"remove", {{"yes", 1}, {"no", 0}}, 0, 0},
    };
    return keys;
}

const SettingKey* settingKeyOf(const std::string& key) {
    for (const SettingKey& known : keyTable()) {
        if (key == known.key)
            return &known;
    }
    return nullptr;
}

std::string wordList(const std::vector<Word>& words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i].text);
    return list;
}

// A folder a scan run as SYSTEM can find from anywhere: "d:\..." or "\\server\share...".
bool isFullFolderPath(const std::string& path) {
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    const bool server = path.size() > 2 && (path.compare(0, 2, "\\\\") == 0 || path.compare(0, 2, "//") == 0);
    return drive || server;
}

// The value's meaning, stored in `settings`; empty when it is one the key takes,
// else why not.
std::string takeValue(const SettingKey& known, const std::string& value, FleetSettings& settings) {
    const std::string key = known.key;
    int number = 0;
    if (!known.words.empty()) {
        const auto word = std::find_if(known.words.begin(), known.words.end(),
                                       [&](const Word& w) { return asciiLowerCase(value) == w.text; });
        if (word == known.words.end())
            return key + " takes " + wordList(known.words) + ", not \"" + value + "\"";
        number = word->value;
    } else if (known.most == 0) {
        if (!isFullFolderPath(value))
            return key + " takes a full folder path (d:\\... or \\\\server\\share\\...), not \"" + value + "\"";
    } else {
        const bool digits = !value.empty() && value.size() <= 6 &&
                            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        number = digits ? std::stoi(value) : -1;
        if (number < known.least || number > known.most)
            return key + " takes a whole number from " + std::to_string(known.least) + " to " +
                   std::to_string(known.most) + ", not \"" + value + "\"";
    }
    if (key == "mode")
        settings.mode = static_cast<FleetMode>(number);
    else if (key == "report-folder")
        settings.reportFolder = value;
    else if (key == "if-cad-running")
        settings.cadPolicy = static_cast<CadPolicy>(number);
    else if (key == "wait-minutes")
        settings.waitMinutes = number;
    else if (key == "history-days")
        settings.historyDays = number;
    else if (key == "quarantine-days")
        settings.quarantineDays = number;
    else if (key == "remove")
        settings.remove = number != 0;
    return std::string();
}

SettingsReading failed(SettingsReading reading, std::size_t line, std::string error) {
    reading.badLine = line;
    reading.error = std::move(error);
    return reading;
}

}  // namespace

SettingsReading readSettings(const std::string& bytes, const GbkToUtf8& gbkToUtf8) {
    SettingsReading reading;
    const DecodedText decoded = decodeText(bytes);
    reading.encoding = decoded.encoding;
    std::string text = decoded.text;
    if (decoded.encoding == TextEncoding::utf8 && text.find('\0') != std::string::npos)
        return failed(reading, 0,
                      "it holds NUL bytes, as UTF-16 without a byte-order mark does: save it as UTF-8 or "
                      "Unicode");
    if (decoded.encoding == TextEncoding::gbk && !gbkToUtf8(decoded.text, text))
        return failed(reading, 0, "it is neither UTF-8 nor GBK text");
    if (!isValidUtf8(text))
        return failed(reading, 0, "its byte-order mark says UTF-8, but it holds bytes that are not");

    std::vector<std::size_t> givenOn(keyTable().size(), 0);
    std::size_t start = 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmedLine(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return failed(reading, number, "it is not \"key = value\"");
        const std::string key = asciiLowerCase(trimmedLine(line.substr(0, equals)));
        std::string value = trimmedLine(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const SettingKey* known = settingKeyOf(key);
        if (!known)
            return failed(reading, number, "there is no setting \"" + key + "\"");
        const std::size_t index = static_cast<std::size_t>(known - &keyTable()[0]);
        if (givenOn[index] != 0)
            return failed(reading, number,
                          key + " is given twice (first on line " + std::to_string(givenOn[index]) + ")");
        givenOn[index] = number;
        const std::string why = takeValue(*known, value, reading.settings);
        if (!why.empty())
            return failed(reading, number, why);
    }
    if (!reading.settings.mode)
        return failed(reading, 0, "it does not say the mode (mode = report-only, clean or off)");
    return reading;
}

std::optional<CadPolicy> cadPolicyNamed(const std::string& word) {
    for (const Word& w : settingKeyOf("if-cad-running")->words) {
        if (asciiLowerCase(word) == w.text)
            return static_cast<CadPolicy>(w.value);
    }
    return std::nullopt;
}

const char* cadPolicyName(CadPolicy policy) {
    switch (policy) {
        case CadPolicy::end:
            return "end";
        case CadPolicy::wait:
            return "wait";
        case CadPolicy::skip:
            break;
    }
    return "skip";
}

ScanPlan planScan(const FleetArguments& arguments, bool reportOnly, const FleetSettings* settings) {
    ScanPlan plan;
    if (settings) {
        plan.mode = settings->mode.value_or(FleetMode::clean);
        plan.remove = settings->remove.value_or(false);
        plan.cadPolicy = settings->cadPolicy.value_or(CadPolicy::skip);
        plan.waitMinutes = settings->waitMinutes.value_or(plan.waitMinutes);
        plan.historyDays = settings->historyDays.value_or(plan.historyDays);
        plan.quarantineDays = settings->quarantineDays.value_or(plan.quarantineDays);
    }
    if (reportOnly)
        plan.mode = FleetMode::reportOnly;
    plan.runs = plan.mode != FleetMode::off && !plan.remove;
    plan.reportOnly = plan.mode == FleetMode::reportOnly;
    if (const std::optional<CadPolicy> given = cadPolicyNamed(arguments.ifCadRunning))
        plan.cadPolicy = *given;
    if (!arguments.waitMinutes.empty())
        plan.waitMinutes = std::stoi(arguments.waitMinutes);
    return plan;
}

const std::vector<std::string>& settingKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names;
        for (const SettingKey& known : keyTable())
            names.push_back(known.key);
        return names;
    }();
    return keys;
}

std::string plannedSetting(const ScanPlan& plan, const std::string& key) {
    const auto wordOf = [&](int value) {
        for (const Word& w : settingKeyOf(key)->words) {
            if (w.value == value)
                return std::string(w.text);
        }
        return std::string();
    };
    if (key == "mode")
        return wordOf(static_cast<int>(plan.mode));
    if (key == "if-cad-running")
        return cadPolicyName(plan.cadPolicy);
    if (key == "wait-minutes")
        return std::to_string(plan.waitMinutes);
    if (key == "history-days")
        return std::to_string(plan.historyDays);
    if (key == "quarantine-days")
        return std::to_string(plan.quarantineDays);
    if (key == "remove")
        return plan.remove ? "yes" : "no";
    return std::string();
}
