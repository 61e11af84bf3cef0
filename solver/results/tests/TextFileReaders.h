// Readers of the ASCII and HyperMesh ASCII result files for the tests, written from their line
// layouts alone. Values keep their text, so a test can tell the precision each one was printed to.
#pragma once

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace resultstest {

// A number of the fixed-width format: fixed ("1.5", ".001", "-123457.") or compact exponent
// ("1.2346+7", "-1.-9"), and "0.0" for values below 2.2e-15.
struct PrintedNumber {
    std::string text;

    double value() const {
        std::string t = text;
        const std::size_t sign = t.find_last_of("+-");
        if (sign != std::string::npos && sign > 0)
            t.insert(sign, 1, 'e');
        return std::atof(t.c_str());
    }

    // Half a unit of the last printed digit: how far the printed value may lie from the true one.
    double tolerance() const {
        if (text == "0.0")
            return 2.220446049250313e-15;
        const std::size_t sign = text.find_last_of("+-");
        const bool exponentForm = sign != std::string::npos && sign > 0;
        const std::string mantissa = exponentForm ? text.substr(0, sign) : text;
        const std::size_t dot = mantissa.find('.');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
        const int exponent = exponentForm ? std::atoi(text.substr(sign).c_str()) : 0;
        return 0.5 * std::pow(10.0, exponent - decimals);
    }
};

struct TextField {
    std::string name;
    std::vector<std::string> components;
    std::vector<int> ids;
    std::vector<std::vector<PrintedNumber>> rows;
};

struct TextResult {
    std::string name;
    std::string tableLine; // the compact name, step id and time line
    TextField field;
};

struct TextFrame {
    double time = 0;
    std::vector<TextResult> results;
};

struct TextStep {
    std::string name;
    std::vector<TextFrame> frames;
};

inline std::vector<std::string> splitAt(const std::string& line, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(line.substr(from, at - from));
    parts.push_back(line.substr(from));
    return parts;
}

inline std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// ".res.txt": "** RESULTS OF STEP 'name'", "** INJECTION TIME = t", "** RESULT TABLE: name", the
// table line, "** FIELD name", "NODE, c1, ...", then one "id, v1, ..." row per entry.
inline std::vector<TextStep> readAsciiResults(const std::string& text) {
    std::vector<TextStep> steps;
    std::istringstream in(text);
    bool tableLineNext = false;
    for (std::string line; std::getline(in, line);) {
        if (startsWith(line, "** RESULTS OF STEP '")) {
            steps.push_back({line.substr(20, line.size() - 21), {}});
        } else if (startsWith(line, "** INJECTION TIME = ")) {
            steps.back().frames.push_back({std::atof(line.c_str() + 20), {}});
        } else if (startsWith(line, "** RESULT TABLE: ")) {
            steps.back().frames.back().results.push_back({line.substr(17), "", {}});
            tableLineNext = true;
        } else if (tableLineNext) {
            steps.back().frames.back().results.back().tableLine = line;
            tableLineNext = false;
        } else if (startsWith(line, "** FIELD ")) {
            steps.back().frames.back().results.back().field.name = line.substr(9);
        } else if (startsWith(line, "NODE")) {
            auto parts = splitAt(line, ", ");
            parts.erase(parts.begin());
            steps.back().frames.back().results.back().field.components = parts;
        } else if (!line.empty() && line != "**") {
            TextField& field = steps.back().frames.back().results.back().field;
            const auto parts = splitAt(line, ", ");
            field.ids.push_back(std::atoi(parts[0].c_str()));
            std::vector<PrintedNumber> row;
            for (std::size_t k = 1; k < parts.size(); ++k)
                row.push_back({trimmed(parts[k])});
            field.rows.push_back(row);
        }
    }
    return steps;
}

struct HmFrame {
    int subcase = 0;
    double time = 0;
    // Each result with its keyword (NSTRESS or ESTRESS), ids and printed values.
    struct Result {
        std::string name, keyword;
        std::vector<int> ids;
        std::vector<PrintedNumber> values;
    };
    std::vector<Result> results;
};

// ".res.hm": "SUBCASE n       Injection time = t", "RESULTS         name", then "NSTRESS id value" or
// "ESTRESS id value" lines.
inline std::vector<HmFrame> readHyperMeshResults(const std::string& text) {
    std::vector<HmFrame> frames;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (startsWith(line, "SUBCASE ")) {
            HmFrame frame;
            frame.subcase = std::atoi(line.substr(8, 8).c_str());
            if (line.compare(16, 17, "Injection time = ") == 0)
                frame.time = std::atof(line.c_str() + 33);
            frames.push_back(frame);
        } else if (startsWith(line, "RESULTS         ")) {
            frames.back().results.push_back({line.substr(16), "", {}, {}});
        } else if (startsWith(line, "NSTRESS ") || startsWith(line, "ESTRESS ")) {
            HmFrame::Result& result = frames.back().results.back();
            result.keyword = line.substr(0, 7);
            result.ids.push_back(std::atoi(line.substr(8, 8).c_str()));
            result.values.push_back({trimmed(line.substr(16))});
        }
    }
    return frames;
}

} // namespace resultstest
