/* A program linked against zlib's import library, as the products once were:
   the import check must name zlib1.dll for it. */
#include <zlib.h>

int main(void) { return zlibVersion()[0] == '\0'; }
