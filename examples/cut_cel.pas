{ Cuts the second picture of the Walk strip out of the sheet that hero.mrg
  makes, by the include file's constants, and saves it on its own. Make the
  sheet first; then, from this folder:
    fpc -FU../build -o../build/cut_cel cut_cel.pas && ../build/cut_cel
  The sheet is ../build/hero.TGA, or the file named as the first argument:
  a TGA or a PNG (plenkart --png), told apart by its extension. The cel is
  saved as ../build/walk1-cut.tga, or from a PNG sheet as
  ../build/walk1-cut.png with its alpha: FPReadTGA keeps one bit of a TGA's
  alpha, FPReadPNG all eight. }
program cut_cel;

{$mode objfpc}{$H+}

uses
  SysUtils, FPImage, FPReadTGA, FPReadPNG, FPWriteTGA, FPWritePNG;

{$I ../build/hero.INC}

var
  Sheet, Cel: TFPMemoryImage;
  Writer: TFPCustomImageWriter;
  SheetName, CelName: String;
  X, Y: Integer;
begin
  SheetName := '../build/hero.TGA';
  if ParamCount >= 1 then SheetName := ParamStr(1);
  Sheet := TFPMemoryImage.Create(0, 0);
  Sheet.LoadFromFile(SheetName);
  Cel := TFPMemoryImage.Create(WALK_CEL_1_WIDTH, WALK_CEL_1_HEIGHT);
  for Y := 0 to WALK_CEL_1_HEIGHT - 1 do
    for X := 0 to WALK_CEL_1_WIDTH - 1 do
      Cel.Colors[X, Y] := Sheet.Colors[WALK_CEL_1_LEFT + X, WALK_CEL_1_TOP + Y];
  if LowerCase(ExtractFileExt(SheetName)) = '.png' then
  begin
    Writer := TFPWriterPNG.Create;
    TFPWriterPNG(Writer).UseAlpha := True;
    TFPWriterPNG(Writer).WordSized := False;
    CelName := '../build/walk1-cut.png';
  end
  else
  begin
    Writer := TFPWriterTarga.Create;
    CelName := '../build/walk1-cut.tga';
  end;
  Cel.SaveToFile(CelName, Writer);
  WriteLn('WALK_CEL_1: ', WALK_CEL_1_WIDTH, ' x ', WALK_CEL_1_HEIGHT, ' at ',
    WALK_CEL_1_LEFT, ', ', WALK_CEL_1_TOP, ' of ', SheetName, ' -> ', CelName);
  Writer.Free;
  Cel.Free;
  Sheet.Free;
end.
