// healthindex: a small host that uses the health-index library the way the product's
// main program does. It opens the ledger through Korvex, loads Welvio with dlopen,
// calls one of its exports, prints the result object's fields (and the index read) and
// releases the result object.
//
//   healthindex --ledger PATH [--key KEY] get
//   healthindex --ledger PATH [--key KEY] set N
//
// Both libraries are taken from the Bin folder beside this program. Exit status: 0 when
// the export succeeded, 1 when it reported failure, 2 for a usage or loading error.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "common/proc_result.h"
#include "common/program_path.h"
#include "healthindex/welvio.h"
#include "platform/korvex/korvex.h"

namespace {

struct HostOptions {
    std::string ledger;
    std::string key;
    bool save = false;
    std::int32_t index = 0;
};

const char* const kUsage =
    "usage: healthindex --ledger PATH [--key KEY] get\n"
    "       healthindex --ledger PATH [--key KEY] set N\n";

std::optional<std::int32_t> ParseIndex(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<HostOptions> ParseArguments(int argc, char** argv)
{
    HostOptions options;
    int i = 1;
    for (; i + 1 < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2) {
        std::string name = argv[i];
        if (name == "--ledger")
            options.ledger = argv[i + 1];
        else if (name == "--key")
            options.key = argv[i + 1];
        else
            return std::nullopt;
    }
    if (options.ledger.empty() || i >= argc)
        return std::nullopt;
    std::string command = argv[i];
    if (command == "get" && i + 1 == argc)
        return options;
    if (command == "set" && i + 2 == argc) {
        std::optional<std::int32_t> index = ParseIndex(argv[i + 1]);
        if (!index)
            return std::nullopt;
        options.save = true;
        options.index = *index;
        return options;
    }
    return std::nullopt;
}

// Names the ledger to Korvex. A Korvex that cannot be loaded is only reported: Welvio
// then reports its own failure to reach it.
bool OpenLedger(const std::string& korvexPath, const HostOptions& options, void*& korvex)
{
    korvex = ::dlopen(korvexPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!korvex) {
        std::cerr << "healthindex: cannot load " << korvexPath << ": " << ::dlerror() << '\n';
        return true;
    }
    auto setLedger = reinterpret_cast<KorvexSetLedgerProc>(::dlsym(korvex, "proSetLedger"));
    if (!setLedger) {
        std::cerr << "healthindex: " << korvexPath << " has no proSetLedger\n";
        return false;
    }
    char error[1024] = "";
    if (setLedger(options.ledger.c_str(), options.key.c_str(), error, sizeof error) != 0) {
        std::cerr << "healthindex: cannot open the ledger " << error << '\n';
        return false;
    }
    return true;
}

// Closes the ledger and unloads Korvex.
void ReleaseKorvex(void* korvex)
{
    if (!korvex)
        return;
    auto setLedger = reinterpret_cast<KorvexSetLedgerProc>(::dlsym(korvex, "proSetLedger"));
    if (setLedger)
        setLedger(nullptr, nullptr, nullptr, 0);
    ::dlclose(korvex);
}

std::string ShowLineBreaks(std::string text)
{
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    return text;
}

void PrintResult(const TProcResult& result)
{
    std::cout << "iResultId: " << result.iResultId << '\n'
              << "strResult: " << result.strResult << '\n'
              << "strReply: " << result.strReply << '\n'
              << "strSysError: " << ShowLineBreaks(result.strSysError) << '\n';
}

// Loads Welvio, calls the export the options ask for and prints its result.
int CallWelvio(const std::string& welvioPath, const HostOptions& options)
{
    void* welvio = ::dlopen(welvioPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!welvio) {
        std::cerr << "healthindex: cannot load " << welvioPath << ": " << ::dlerror() << '\n';
        return 2;
    }
    auto getIndex = reinterpret_cast<GetHealthIndexProc>(::dlsym(welvio, "GetHealthIndex"));
    auto saveIndex = reinterpret_cast<SaveHealthIndexProc>(::dlsym(welvio, "SaveHealthIndex"));
    if (!getIndex || !saveIndex) {
        std::cerr << "healthindex: " << welvioPath << " lacks GetHealthIndex or SaveHealthIndex\n";
        ::dlclose(welvio);
        return 2;
    }

    std::int32_t index = 0;
    TProcResultPtr result(options.save ? saveIndex(options.index) : getIndex(&index));
    int status = 2;
    if (result) {
        PrintResult(*result);
        if (!options.save && result->Succeeded())
            std::cout << "index: " << index << '\n';
        status = result->Succeeded() ? 0 : 1;
    }
    FreeProcResult(result);
    ::dlclose(welvio);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<HostOptions> options = ParseArguments(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string bin = ProgramFolder() + "Bin/";
    void* korvex = nullptr;
    int status = 2;
    if (OpenLedger(bin + "libKorvex.so", *options, korvex))
        status = CallWelvio(bin + "libWelvio.so", *options);
    ReleaseKorvex(korvex);
    return status;
}
