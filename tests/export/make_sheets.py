#!/usr/bin/env python3
"""Writes the workbooks the reader tests read: one through openpyxl, one in the shape
LibreOffice Calc writes (built part by part, as Calc lays them out), into the folder given."""
import datetime
import sys
import zipfile

import openpyxl

out = sys.argv[1]

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "商品颜色管理"
ws.append(["颜色编号", "颜色名称", "颜色值", "有效", "日期"])
ws.append(["007", "黑色", 255, True, datetime.date(2026, 1, 31)])
ws.append(["RD", "红色, \"正\"", 0.001, False, datetime.datetime(2026, 2, 1, 8, 30)])
ws.append([None, "空编号", None, None, None])
ws.append(["M1", "合并", 1.5, None, None])
ws.append([None, None, 2, None, None])
ws.merge_cells("A5:A6")
ws["B7"] = "隔行"
wb.save(out + "/openpyxl.xlsx")

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
RNS = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
parts = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/></Relationships>',
    "xl/workbook.xml": f'<?xml version="1.0" encoding="UTF-8"?><workbook {NS} {RNS}><sheets><sheet name="计量单位换算表" sheetId="1" state="visible" r:id="rId2"/><sheet name="其他" sheetId="2" state="visible" r:id="rId3"/></sheets></workbook>',
    "xl/styles.xml": f'<?xml version="1.0" encoding="UTF-8"?><styleSheet {NS}><numFmts count="1"><numFmt numFmtId="164" formatCode="YYYY\\-MM\\-DD"/></numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="0" applyNumberFormat="1"/></cellXfs></styleSheet>',
    "xl/sharedStrings.xml": f'<?xml version="1.0" encoding="UTF-8"?><sst {NS} count="3" uniqueCount="3"><si><t xml:space="preserve">原始单位</t></si><si><r><t xml:space="preserve">目的</t></r><r><rPr><b val="true"/></rPr><t xml:space="preserve">单位</t></r></si><si><t xml:space="preserve"> 打 </t><rPh sb="0" eb="1"><t>da</t></rPh></si></sst>',
    "xl/worksheets/sheet1.xml": f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS} {RNS}><sheetData>'
    '<row r="1"><c r="A1" s="0" t="s"><v>0</v></c><c r="B1" s="0" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>换算比例</t></is></c><c r="D1" t="str"><f>"日"&amp;"期"</f><v>日期</v></c></row>'
    '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" t="inlineStr"><is><t>个</t></is></c><c r="C2" s="2"><v>1E-3</v></c><c r="D2" s="1"><v>46053</v></c></row>'
    '<row r="4"><c r="C4" t="e"><v>#DIV/0!</v></c><c r="E4" s="0"><v>12.5</v></c></row>'
    '</sheetData></worksheet>',
    "xl/worksheets/sheet2.xml": f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>不读</t></is></c></row></sheetData></worksheet>',
}
with zipfile.ZipFile(out + "/calc.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)

# A few bytes per row that would make every row 16,384 cells wide.
wide = dict(parts)
wide["xl/worksheets/sheet1.xml"] = (f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>'
    + "".join(f'<row r="{r}"><c r="XFD{r}"><v>1</v></c></row>' for r in range(1, 2001))
    + '</sheetData></worksheet>')
with zipfile.ZipFile(out + "/wide.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in wide.items():
        z.writestr(name, text)
