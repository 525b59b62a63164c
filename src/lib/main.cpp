#include "lib/desktop_main.h"

int main(int argc, char** argv)
{
    brin::desktop_main(argc, argv);
}
