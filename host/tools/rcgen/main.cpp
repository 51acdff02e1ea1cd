// rcgen [-I dir]... [-D NAME[=value]]... [--depfile FILE] -o OUT.cpp SCRIPT.rc
//
// Compiles a resource script into a C++ source that defines the module's resource table
// (host/include/host/resource_table.h). A mistake in the script is reported as "file:line: error:
// ..." on stderr, no output is left behind, and the exit status is 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "rcgen.h"

namespace rcgen {
namespace {

// Tests whether a number is present, not its value, so an id numbered 0 also gives "nullptr". The
// array name is returned only in the case where WriteTableSource has written such an array.
std::string Name(const ResourceId& id, const std::string& array) {
    return id.number ? "nullptr" : array;
}

// The text goes out as decimal code units, so quotes, backslashes and non-ASCII characters need no
// escaping: "AB" becomes {65, 66, 0}. The final 0 terminates it.
void WriteChars(std::ostringstream& out, const std::string& array, const std::u16string& text) {
    out << "const char16_t " << array << "[] = {";
    for (char16_t c : text) out << static_cast<unsigned>(c) << ", ";
    out << "0};\n";
}

std::string DepfileEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
        if (c == '$') out.push_back('$');
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Works in two passes over the same list: the first writes the arrays, the second the entries that
// point to them. The index in each array's name ties the two together, so both passes must number
// the resources alike.
std::string WriteTableSource(const std::vector<Resource>& resources, const std::string& script) {
    std::ostringstream out;
    out << "// Written by rcgen from " << script << "; edit the script, not this file.\n"
        << "#include \"host/resource_table.h\"\n\nnamespace {\n\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        if (!r.type.number) WriteChars(out, "type" + std::to_string(i), r.type.name);
        if (!r.name.number) WriteChars(out, "name" + std::to_string(i), r.name.name);
        // Alignment is given per array because the length of the array before it can be any number
        // of bytes.
        out << "alignas(4) const unsigned char data" << i << "[] = {";
        for (size_t k = 0; k < r.data.size(); ++k)
            out << (k % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(r.data[k]) << ",";
        if (r.data.empty()) out << "0";  // an empty resource still needs an array
        out << "\n};\n";
    }
    out << "\nconst HostResourceEntry entries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        std::string n = std::to_string(i);
        // The size comes from r.data, so an empty resource is listed with size 0 although its
        // array holds one byte.
        out << "    {" << Name(r.type, "type" + n) << ", " << Name(r.name, "name" + n) << ", "
            << r.type.number.value_or(0) << ", " << r.name.number.value_or(0) << ", " << r.language
            << ", 0, " << r.data.size() << ", data" << n << "},\n";
    }
    // C++ has no arrays of zero length. This filler entry is not counted, since the directory
    // below still gives resources.size(), which is 0.
    if (resources.empty()) out << "    {nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},\n";
    out << "};\n\n}  // namespace\n\n"
        // Protected: every module and program has a table of this name, and each module's own
        // references (the sanitizers' records of it among them) stay with its own table even
        // when the program's, exported too, comes first in the process.
        << "extern \"C\" __attribute__((visibility(\"protected\"))) const HostResourceDirectory "
           "HostResourceTable = {\n    HOST_RESOURCE_TABLE_MAGIC, "
        << resources.size() << ", entries};\n";
    return out.str();
}

}  // namespace rcgen

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> includeDirs;
    std::vector<std::pair<std::string, std::string>> defines;
    std::string output, depfile, script;
    auto usage = [] {
        std::cerr << "usage: rcgen [-I dir]... [-D NAME[=value]]... [--depfile FILE] -o OUT.cpp "
                     "SCRIPT.rc\n";
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Accepts both "-Idir" and "-I dir". Taking the next argument advances the loop's own i,
        // so that argument is not read again as an option. With nothing left it gives an empty
        // string, which for -o ends in the usage message.
        auto value = [&](size_t prefix) -> std::string {
            if (a.size() > prefix) return a.substr(prefix);
            return ++i < argc ? argv[i] : "";
        };
        if (a.rfind("-I", 0) == 0) {
            includeDirs.emplace_back(value(2));
        } else if (a.rfind("-D", 0) == 0) {
            std::string d = value(2);
            size_t eq = d.find('=');
            // Only the first '=' separates: "A=b=c" defines A as "b=c", and a bare "A" defines it
            // as 1.
            defines.emplace_back(d.substr(0, eq), eq == std::string::npos ? "1" : d.substr(eq + 1));
        } else if (a == "-o") {
            output = value(2);
        } else if (a == "--depfile") {
            depfile = value(9);
        } else if (!a.empty() && a[0] != '-' && script.empty()) {
            script = a;
        } else {
            return usage();
        }
    }
    if (script.empty() || output.empty()) return usage();

    try {
        rcgen::Preprocessor files(includeDirs);
        // Runs after the constructor has defined the built-in names, so a -D of the same name
        // replaces the built-in value, and before Read, which expands macros as it goes.
        for (const auto& [name, value] : defines) files.Define(name, value);
        rcgen::Parser parser(files.Read(script), files);
        std::vector<rcgen::Resource> resources = parser.Parse();
        // The whole source is built in memory before the output is opened, so a script error is
        // thrown before any of it is written.
        std::string source =
            rcgen::WriteTableSource(resources, std::filesystem::path(script).filename().string());

        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << source;
        // Also catches a file that could not be opened, because the stream is already in a failed
        // state by then.
        if (!out.flush()) {
            std::cerr << "rcgen: cannot write " << output << "\n";
            std::remove(output.c_str());
            return 1;
        }
        if (!depfile.empty()) {
            std::ofstream dep(depfile, std::ios::trunc);
            dep << rcgen::DepfileEscape(output) << ":";
            for (const auto& f : files.Files())
                dep << " \\\n  "
                    << rcgen::DepfileEscape(
                           std::filesystem::absolute(f).lexically_normal().string());
            dep << "\n";
        }
    } catch (const rcgen::ScriptError& e) {
        std::cerr << e.what() << "\n";
        // An output from an earlier run may still be there; left in place, it could pass for the
        // result of this one.
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}
