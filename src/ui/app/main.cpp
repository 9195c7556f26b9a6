/*
 * Program entry point: passes the command line to RunVantrelApp and exits with its result.
 */
#include "ui/app/VantrelApp.h"

int main(int argc, char** argv) { return vantrel::RunVantrelApp(argc, argv); }
