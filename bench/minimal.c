/* The least a program can do for the job with the C library's streams:
 * open both files, read the height, read the table, write it. No messages,
 * no checks. The benchmark's floor. */
#include <stdio.h>

static unsigned char table[255 * 256];

int main(int argc, char *argv[])
{
    FILE *com, *font;
    unsigned char height = 0;
    size_t got;

    if (argc != 3 || (com = fopen(argv[1], "rb")) == NULL)
        return 1;
    if ((font = fopen(argv[2], "wb")) == NULL)
        return 1;
    fseek(com, 50, SEEK_SET);
    fread(&height, 1, 1, com);
    fseek(com, 99, SEEK_SET);
    got = fread(table, 1, height * 256u, com);
    fwrite(table, 1, got, font);
    fclose(font);
    fclose(com);
    return 0;
}
