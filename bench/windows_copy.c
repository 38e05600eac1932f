/* The Windows copy floor: appends every cel named by a merge file's $CEL
   lines to one new output, through a buffer of 1 MiB.
   Usage: windows_copy MERGE_FILE OUTPUT */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  static char buffer[1 << 20];
  char line[1024];
  FILE* merge = argc == 3 ? fopen(argv[1], "rb") : NULL;
  if (merge == NULL) return 2;
  HANDLE out = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == INVALID_HANDLE_VALUE) return 1;
  while (fgets(line, sizeof line, merge)) {
    char* name = strchr(line, '=');
    if (strncmp(line, "$CEL", 4) != 0 || name == NULL) continue;
    name += strspn(name + 1, " ") + 1;
    name[strcspn(name, "\r\n")] = '\0';
    HANDLE in = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD got, put;
    if (in == INVALID_HANDLE_VALUE) return 1;
    while (ReadFile(in, buffer, sizeof buffer, &got, NULL) && got > 0) {
      if (!WriteFile(out, buffer, got, &put, NULL) || put != got) return 1;
    }
    CloseHandle(in);
  }
  CloseHandle(out);
  fclose(merge);
  return 0;
}
