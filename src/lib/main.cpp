#include "lib/desktop_main.h"

int main(int argc, char** argv)
{
    return brin::desktop_main(argc, argv);
}
