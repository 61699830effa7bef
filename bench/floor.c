/* The I/O floor of a conversion: read the input with fread in 1 MiB blocks
 * and write every STEP-th byte (2, 4 or 8: the frame size of the format), so
 * the same volume goes in and out as in a real conversion, with no sample
 * mapping and no per-block seek. Usage: floor STEP INPUT OUTPUT */
#include <stdio.h>
#include <stdlib.h>

enum { kBlock = 1 << 20 };

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: floor STEP INPUT OUTPUT\n");
        return 2;
    }
    const size_t step = (size_t)strtoul(argv[1], NULL, 10);
    if (step != 2 && step != 4 && step != 8) {
        fprintf(stderr, "floor: STEP must be 2, 4 or 8\n");
        return 2;
    }
    FILE* in = fopen(argv[2], "rb");
    FILE* out = fopen(argv[3], "wb");
    if (in == NULL || out == NULL) {
        perror("floor");
        return 1;
    }
    static unsigned char block[kBlock];
    static unsigned char kept[kBlock / 2];
    size_t got;
    while ((got = fread(block, 1, kBlock, in)) > 0) {
        const size_t n = got / step;
        for (size_t i = 0; i < n; ++i) kept[i] = block[i * step];
        if (fwrite(kept, 1, n, out) != n) {
            perror("floor");
            return 1;
        }
    }
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
