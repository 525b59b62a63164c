/*
 * Prepares the process first, then hands over to desktop_main, which never returns.
 */
#include "lib/desktop_main.h"

int main(int argc, char** argv)
{
    brin::prepare_process();
    brin::desktop_main(argc, argv);
}
