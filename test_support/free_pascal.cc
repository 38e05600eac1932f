/*
 * Decodes TGA and PNG files with Free Pascal's image readers, giving tests pixels from an
 * independent decoder. Each decode function holds a Pascal program as text, compiles it on first
 * use into a temporary directory of its own, and runs it as a child process. Pixels come back
 * through files in that directory, which later calls use again, so old output is removed before
 * each run.
 */
#include "test_support/free_pascal.h"

#include <filesystem>

#include "test_support/temp_dir.h"

namespace {

constexpr char kFpc[] = "/usr/bin/fpc";

// Writes the picture's pixels to a file as 8-bit blue, green, red (and
// alpha, when a third argument asks for it), top row first; FPReadTGA
// itself turns a bottom-first file upright.
constexpr char kDecoder[] = R"(program tga_to_bgr;
{$mode objfpc}{$H+}
uses Classes, SysUtils, FPImage, FPReadTGA;
var
  Image: TFPMemoryImage;
  Reader: TFPReaderTarga;
  Output: TFileStream;
  Row: array of Byte;
  X, Y, N: Integer;
  C: TFPColor;
begin
  Image := TFPMemoryImage.Create(0, 0);
  Reader := TFPReaderTarga.Create;
  try
    Image.LoadFromFile(ParamStr(1), Reader);
    Output := TFileStream.Create(ParamStr(2), fmCreate);
    try
      if ParamCount >= 3 then N := 4 else N := 3;
      SetLength(Row, Image.Width * N);
      for Y := 0 to Image.Height - 1 do
      begin
        for X := 0 to Image.Width - 1 do
        begin
          C := Image.Colors[X, Y];
          Row[X * N] := C.Blue shr 8;
          Row[X * N + 1] := C.Green shr 8;
          Row[X * N + 2] := C.Red shr 8;
          if N = 4 then Row[X * N + 3] := C.Alpha shr 8;
        end;
        if Length(Row) > 0 then Output.WriteBuffer(Row[0], Length(Row));
      end;
    finally
      Output.Free;
    end;
  finally
    Reader.Free;
    Image.Free;
  end;
end.
)";

// For each pair of arguments, the picture of the first as 8-bit blue,
// green, red and alpha, top row first, into the second; a file it cannot
// read gets no output.
constexpr char kPngDecoder[] = R"(program png_to_bgra;
{$mode objfpc}{$H+}
uses Classes, SysUtils, FPImage, FPReadPNG;
var
  Image: TFPMemoryImage;
  Reader: TFPReaderPNG;
  Output: TFileStream;
  Row: array of Byte;
  I, X, Y: Integer;
  C: TFPColor;
begin
  I := 1;
  while I < ParamCount do
  begin
    Image := TFPMemoryImage.Create(0, 0);
    Reader := TFPReaderPNG.Create;
    try
      try
        Image.LoadFromFile(ParamStr(I), Reader);
        Output := TFileStream.Create(ParamStr(I + 1), fmCreate);
        try
          SetLength(Row, Image.Width * 4);
          for Y := 0 to Image.Height - 1 do
          begin
            for X := 0 to Image.Width - 1 do
            begin
              C := Image.Colors[X, Y];
              Row[X * 4] := C.Blue shr 8;
              Row[X * 4 + 1] := C.Green shr 8;
              Row[X * 4 + 2] := C.Red shr 8;
              Row[X * 4 + 3] := C.Alpha shr 8;
            end;
            if Length(Row) > 0 then Output.WriteBuffer(Row[0], Length(Row));
          end;
        finally
          Output.Free;
        end;
      except
        on E: Exception do ;
      end;
    finally
      Reader.Free;
      Image.Free;
    end;
    I := I + 2;
  end;
end.
)";

}  // namespace

bool HaveFreePascal() { return std::filesystem::exists(kFpc); }

// Units go to the same directory as the program, through -FU, so nothing is written beside the
// compiler's own files. The caller judges success by the exit status in the result.
ChildResult CompilePascal(const std::string& directory,
                          const std::string& name) {
  ChildOptions options;
  options.working_directory = directory;
  return RunChild(
      {kFpc, "-v0", "-FU" + directory, "-o" + directory + "/" + name,
       directory + "/" + name + ".pas"},
      options);
}

std::string DecodeWithFPReadTGA(const std::string& path, bool alpha) {
  // Declared before compiled, whose initializer writes into it; both last until the process ends.
  // A failed compilation is remembered too, and not tried again.
  static const TempDir dir;
  static const bool compiled = [] {
    dir.Write("tga_to_bgr.pas", kDecoder);
    return CompilePascal(dir.path(), "tga_to_bgr").exit_status == 0;
  }();
  if (!compiled) return "";
  // Without this, a run that fails to write could leave the pixels of an earlier picture to be
  // read as its own.
  std::filesystem::remove(dir.Path("pixels.bgr"));
  std::vector<std::string> command = {dir.Path("tga_to_bgr"), path,
                                      dir.Path("pixels.bgr")};
  // The decoder only counts its arguments, so the word itself does not matter; a third one
  // switches it from 3 to 4 bytes a pixel.
  if (alpha) command.push_back("alpha");
  const ChildResult r = RunChild(command);
  return r.exit_status == 0 ? dir.Read("pixels.bgr") : std::string();
}

std::vector<std::string> DecodeWithFPReadPNG(
    const std::vector<std::string>& paths) {
  static const TempDir dir;
  static const bool compiled = [] {
    dir.Write("png_to_bgra.pas", kPngDecoder);
    return CompilePascal(dir.path(), "png_to_bgra").exit_status == 0;
  }();
  // Starts with an empty string for each path, which stays wherever decoding gives nothing.
  std::vector<std::string> pixels(paths.size());
  if (!compiled) return pixels;
  std::vector<std::string> command = {dir.Path("png_to_bgra")};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Named by position, so paths with equal file names do not collide. Two paths a and b give the
    // arguments a, 0.bgra, b, 1.bgra, and the decoder's loop takes the pairs at 1 and 3.
    const std::string out = dir.Path(std::to_string(i) + ".bgra");
    std::filesystem::remove(out);
    command.push_back(paths[i]);
    command.push_back(out);
  }
  // The exit status is not consulted: the decoder swallows a read error and goes on to the next
  // pair, so only the presence of an output file tells which pictures were decoded.
  RunChild(command);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = std::to_string(i) + ".bgra";
    if (dir.Exists(name)) pixels[i] = dir.Read(name);
  }
  return pixels;
}
