/*
 * Runs the job that the arguments describe; help without a job counts as success, an exception as
 * failure.
 */
#include <cstdlib>
#include <exception>
#include <iostream>

#include "Host/CommandLine.h"

int main(int argc, char** argv) {
    try {
        if (const auto job = qvapo::host::parseCommandLine(argc, argv))
            qvapo::host::run(*job, std::cout);
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::cerr << "qvapo-host: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}
