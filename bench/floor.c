/* The floor of the folder form: the files it writes, and nothing else.
 * Given the folder of a run's outputs and a new folder, makes in the new
 * one a file of each name and length, with one open, one write and one
 * close each, and prints the milliseconds that took. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { FilesMost = 65536, NameMost = 64, LengthMost = 1 << 20 };

static char names[FilesMost][NameMost];
static off_t lengths[FilesMost];
static unsigned char zeros[LengthMost];

int main(int argc, char *argv[])
{
    char path[2 * NameMost + 4096];
    struct timespec began, ended;
    struct dirent *entry;
    struct stat status;
    int count = 0, index;
    DIR *folder;

    if (argc != 3 || (folder = opendir(argv[1])) == NULL)
        return 1;
    while ((entry = readdir(folder)) != NULL && count < FilesMost) {
        snprintf(path, sizeof path, "%.4000s/%.63s", argv[1], entry->d_name);
        if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_size > LengthMost || strlen(entry->d_name) >= NameMost)
            continue;
        strcpy(names[count], entry->d_name);
        lengths[count++] = status.st_size;
    }
    closedir(folder);
    clock_gettime(CLOCK_MONOTONIC, &began);
    for (index = 0; index < count; ++index) {
        int file;
        snprintf(path, sizeof path, "%.4000s/%.63s", argv[2], names[index]);
        if ((file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0 ||
            write(file, zeros, (size_t)lengths[index]) != lengths[index] || close(file) != 0)
            return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &ended);
    printf("%.0f\n", (ended.tv_sec - began.tv_sec) * 1e3 + (ended.tv_nsec - began.tv_nsec) / 1e6);
    return 0;
}
