// makecfg: writes the product's keyed configuration database.
//
//   makecfg <file> [<last account book> [<its password>]]
#include <cstdio>
#include <exception>

#include "storage/tools/config_writer.h"
#include "storage/vexdb_binding.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <file> [<last account book> [<its password>]]\n", argv[0]);
        return 2;
    }
    try {
        WriteConfigDatabase(argv[1], kConfigDbKey, argc > 2 ? argv[2] : "", argc > 3 ? argv[3] : "");
    }
    catch (const std::exception& error) {
        std::fprintf(stderr, "makecfg: %s\n", error.what());
        return 1;
    }
    return 0;
}
