// SPDX-License-Identifier: Apache-2.0
// Coordinates of sparse matrices from files in the two exchange formats that
// Debian's packages ship: the coordinate form of Matrix Market (a header line,
// comment lines, "m n entries", then one "i j [value ...]" line per entry)
// and Harwell-Boeing (four or five header lines, then the column pointers and
// the row indices in fixed-width Fortran fields). Both count from 1; the
// pairs read here count from 0, so an index of 0 in the file becomes -1 and
// is left for the pattern builder to refuse. A symmetric matrix stores one
// triangle: each entry off the diagonal is given again with its row and
// column exchanged. Used by a test and by bench_coordinates.
#ifndef SIMULATION_BASE_TESTS_COORDINATE_FILES_HPP
#define SIMULATION_BASE_TESTS_COORDINATE_FILES_HPP

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace simulation_base::testing {

struct CoordinateFile {
    std::uint64_t m = 0;
    std::uint64_t n = 0;
    std::vector<std::int64_t> rows;
    std::vector<std::int64_t> cols;
};

namespace coordinate_files_detail {

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline void add(CoordinateFile& f, std::int64_t i, std::int64_t j, bool symmetric) {
    f.rows.push_back(i - 1);
    f.cols.push_back(j - 1);
    if (symmetric && i != j) {
        f.rows.push_back(j - 1);
        f.cols.push_back(i - 1);
    }
}

// The field width of an integer format such as "(16I5)" or "(26I3)".
inline std::size_t integerWidth(const std::string& format) {
    const std::size_t at = lower(format).find('i');
    if (at == std::string::npos) throw std::runtime_error("no integer format: " + format);
    return static_cast<std::size_t>(std::stoul(format.substr(at + 1)));
}

// `count` integers in fields of `width` characters, line after line.
inline std::vector<std::int64_t> fixedWidthIntegers(std::istream& in, std::size_t count,
                                                    std::size_t width) {
    std::vector<std::int64_t> values;
    std::string line;
    while (values.size() < count && std::getline(in, line)) {
        for (std::size_t at = 0; at < line.size() && values.size() < count; at += width) {
            const std::string field = line.substr(at, width);
            if (field.find_first_not_of(" \r") == std::string::npos) break;
            values.push_back(std::stoll(field));
        }
    }
    if (values.size() != count) throw std::runtime_error("file ends early");
    return values;
}

inline CoordinateFile readMatrixMarket(std::istream& in) {
    std::string line;
    std::getline(in, line);
    const std::string header = lower(line);
    if (header.find("coordinate") == std::string::npos) {
        throw std::runtime_error("not a coordinate file");
    }
    const bool symmetric = header.find("symmetric") != std::string::npos ||
                           header.find("hermitian") != std::string::npos;
    while (std::getline(in, line) && (line.empty() || line[0] == '%')) {
    }
    CoordinateFile f;
    std::size_t entries = 0;
    std::istringstream size(line);
    size >> f.m >> f.n >> entries;
    for (std::size_t k = 0; k < entries && std::getline(in, line); ++k) {
        std::istringstream entry(line);
        std::int64_t i = 0;
        std::int64_t j = 0;
        entry >> i >> j;
        add(f, i, j, symmetric);
    }
    return f;
}

inline CoordinateFile readHarwellBoeing(std::istream& in) {
    std::string title;
    std::string counts;
    std::string kind;
    std::string formats;
    std::getline(in, title);
    std::getline(in, counts);
    std::getline(in, kind);
    std::getline(in, formats);
    std::istringstream countFields(counts);
    long total = 0, pointerLines = 0, indexLines = 0, valueLines = 0, rhsLines = 0;
    countFields >> total >> pointerLines >> indexLines >> valueLines >> rhsLines;
    std::string line;
    if (rhsLines > 0) std::getline(in, line);  // the right-hand sides' header
    const bool symmetric =
        kind.size() > 1 && std::tolower(static_cast<unsigned char>(kind[1])) == 's';
    CoordinateFile f;
    std::size_t entries = 0;
    std::istringstream kindFields(kind.substr(14));
    kindFields >> f.m >> f.n >> entries;
    const std::size_t pointerWidth = integerWidth(formats.substr(0, 16));
    const std::size_t indexWidth = integerWidth(formats.substr(16, 16));
    const std::vector<std::int64_t> starts =
        fixedWidthIntegers(in, static_cast<std::size_t>(f.n) + 1, pointerWidth);
    const std::vector<std::int64_t> rowIndices = fixedWidthIntegers(in, entries, indexWidth);
    for (std::size_t j = 0; j < f.n; ++j) {
        for (auto p = starts[j]; p < starts[j + 1]; ++p) {
            add(f, rowIndices[static_cast<std::size_t>(p - 1)], static_cast<std::int64_t>(j + 1),
                symmetric);
        }
    }
    return f;
}

}  // namespace coordinate_files_detail

// The coordinates of a .mtx file (Matrix Market) or of a Harwell-Boeing file
// (.rsa, .rua and the like). Throws std::runtime_error when the file cannot
// be read as either.
inline CoordinateFile readCoordinates(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    const bool matrixMarket = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mtx") == 0;
    return matrixMarket ? coordinate_files_detail::readMatrixMarket(in)
                        : coordinate_files_detail::readHarwellBoeing(in);
}

}  // namespace simulation_base::testing

#endif  // SIMULATION_BASE_TESTS_COORDINATE_FILES_HPP
