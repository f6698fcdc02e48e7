{ Interop probe built with Free Pascal's fcl-db (TBufDataset) when fpc is available.
  packet_probe write FILE  writes a packet with a change log (edit, delete, insert).
  packet_probe read FILE   loads a packet and prints, per visible row, its update status and
                           every field (NULL shown as <null>); then the same after CancelUpdates. }
program packet_probe;
{$mode objfpc}{$H+}{$codepage utf8}
uses cwstring, SysUtils, DB, BufDataset, xmldatapacketreader;

procedure WriteSample(const FileName: string);
var d: TBufDataset;
begin
  d := TBufDataset.Create(nil);
  try
    d.FieldDefs.Add('ID', ftInteger);
    d.FieldDefs.Add('NAME', ftWideString, 10);
    d.FieldDefs.Add('CODE', ftString, 8);
    d.FieldDefs.Add('AMT', ftBCD, 2);
    d.FieldDefs.Add('BIG', ftLargeint);
    d.FieldDefs.Add('F', ftFloat);
    d.FieldDefs.Add('B', ftBoolean);
    d.CreateDataset;
    d.Append; d.FieldByName('ID').AsInteger := 1;
    d.FieldByName('NAME').AsString := 'a"b&c<黑>';
    d.FieldByName('CODE').AsString := 'BK';
    d.FieldByName('AMT').AsCurrency := 12.5;
    d.FieldByName('BIG').AsLargeInt := 9000000000;
    d.FieldByName('B').AsBoolean := True; d.Post;
    d.Append; d.FieldByName('ID').AsInteger := 2; d.FieldByName('NAME').AsString := '';
    d.FieldByName('F').AsFloat := 1.5; d.FieldByName('B').AsBoolean := False; d.Post;
    d.Append; d.FieldByName('ID').AsInteger := 3; d.FieldByName('NAME').AsString := '白色'; d.Post;
    d.MergeChangeLog;
    d.First; d.Edit; d.FieldByName('NAME').AsString := 'x'; d.FieldByName('AMT').AsCurrency := -0.05; d.Post;
    d.Next; d.Delete;
    d.Append; d.FieldByName('ID').AsInteger := 4; d.FieldByName('CODE').AsString := 'NEW'; d.Post;
    d.SaveToFile(FileName, dfXML);
  finally
    d.Free;
  end;
end;

procedure PrintRows(d: TBufDataset);
const Names: array[TUpdateStatus] of string = ('unmodified', 'modified', 'inserted', 'deleted');
var i: Integer; line: string;
begin
  d.First;
  while not d.EOF do
  begin
    line := Names[d.UpdateStatus];
    for i := 0 to d.Fields.Count - 1 do
      if d.Fields[i].IsNull then line := line + ' ' + d.Fields[i].FieldName + '=<null>'
      else line := line + ' ' + d.Fields[i].FieldName + '=[' + d.Fields[i].AsString + ']';
    WriteLn(line);
    d.Next;
  end;
end;

procedure ReadSample(const FileName: string);
var d: TBufDataset;
begin
  d := TBufDataset.Create(nil);
  try
    d.LoadFromFile(FileName, dfXML);
    WriteLn('changes ', d.ChangeCount);
    PrintRows(d);
    d.CancelUpdates;
    WriteLn('after cancel');
    PrintRows(d);
  finally
    d.Free;
  end;
end;

begin
  DefaultFormatSettings.DecimalSeparator := '.';
  if (ParamCount = 2) and (ParamStr(1) = 'write') then WriteSample(ParamStr(2))
  else if (ParamCount = 2) and (ParamStr(1) = 'read') then ReadSample(ParamStr(2))
  else begin WriteLn('usage: packet_probe write|read FILE'); Halt(2); end;
end.
