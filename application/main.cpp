#include "qmain.h"

#include "zo/image/huge_page_advice.h"

int main(int argc, char** argv)
{
    zo::keep_freed_memory();   // scan after scan reuses the memory of the one before
    return qMain(argc, argv);
}
