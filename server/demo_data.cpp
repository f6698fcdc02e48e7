// Demo master data of a Chinese apparel company: codes, colors, sorts, sizes, materials and
// processes, spec scopes, size assortment tables, organizations of every type, personnel,
// brand control lists and unit conversions. Fixed ids, so loading it twice changes nothing.
#include "server/admin.h"

namespace zo::server {

namespace {

const char* const kDemo = R"SQL(
INSERT INTO SYS_CODE(CODE_CLASS, CODE, DESCRIPTION, SORT_NO) VALUES
  ('Class_ProdProp', '01', '男装', 1), ('Class_ProdProp', '02', '女装', 2), ('Class_ProdProp', '03', '童装', 3),
  ('Class_ProdProp', '04', '中性', 4), ('Class_ProdProp', '05', '配饰', 5),
  ('Class_SatType', '01', '通用配码', 1), ('Class_SatType', '02', '男装配码', 2),
  ('Class_SatType', '03', '女装配码', 3), ('Class_SatType', '04', '童装配码', 4),
  ('Class_Brand', 'YX', '雅轩', 1), ('Class_Brand', 'QF', '青峰', 2), ('Class_Brand', 'TL', '童乐', 3),
  ('Class_Brand', 'MJ', '墨迹', 4),
  ('Class_UOM', 'PCS', '件', 1), ('Class_UOM', 'SET', '套', 2), ('Class_UOM', 'DOZ', '打', 3),
  ('Class_UOM', 'BOX', '箱', 4), ('Class_UOM', 'PR', '双', 5), ('Class_UOM', 'M', '米', 6)
  ON CONFLICT DO NOTHING;

INSERT INTO SYS_PARAM(PARAM_NAME, PARAM_VALUE) VALUES
  ('SysParam_DefaultSpecNumber', 'M'), ('SysParam_CustomBxiEnabled', '0')
  ON CONFLICT(PARAM_NAME) DO UPDATE SET PARAM_VALUE = excluded.PARAM_VALUE;

-- RGB_VAL holds 0x00BBGGRR.
INSERT INTO PROD_COLOR(COLOR_ID, COLOR_NUM, COLOR_NAME, RGB_VAL) VALUES
  (1, 'BK', '黑色', 0), (2, 'WT', '白色', 16777215), (3, 'NV', '藏青', 4467231), (4, 'RD', '大红', 3018952),
  (5, 'GY', '灰色', 8421504), (6, 'KH', '卡其', 9547971), (7, 'BG', '米色', 14150645), (8, 'CF', '咖啡', 3624559),
  (9, 'LB', '浅蓝', 15128749), (10, 'PK', '粉红', 12695295), (11, 'GN', '军绿', 2118475), (12, 'YL', '姜黄', 2934783)
  ON CONFLICT DO NOTHING;

INSERT INTO PROD_SORT(PROD_SORT_ID, PROD_SORT_NUM, DESCRIPTION, PROD_PROP) VALUES
  (1, 'TX', 'T恤', '04'), (2, 'CS', '衬衫', '01'), (3, 'LYQ', '连衣裙', '02'), (4, 'XK', '西裤', '01'),
  (5, 'NZK', '牛仔裤', '04'), (6, 'YRF', '羽绒服', '04'), (7, 'WY', '卫衣', '04'), (8, 'TZTX', '童装T恤', '03'),
  (9, 'WJ', '围巾', '05'), (10, 'MZ', '帽子', ''), (11, 'FY', '风衣', '02'), (12, 'PD', '皮带', NULL),
  (13, 'WZ', '袜子', '05'), (14, 'MY', '毛衣', '01')
  ON CONFLICT DO NOTHING;

INSERT INTO PROD_SPEC_TYPE(SPEC_TYPE_ID, SPEC_TYPE_NUM, SPEC_TYPE_NAME) VALUES
  (1, 'A', '国际尺码'), (2, 'B', '男装号型'), (3, 'C', '女装号型'), (4, 'D', '童装身高'), (5, 'W', '裤装腰围'),
  (6, 'F', '均码')
  ON CONFLICT DO NOTHING;
INSERT INTO PROD_SPEC(SPEC_ID, SPEC_TYPE_ID, SPEC_NUM, SPEC_NAME, DESCRIPTION) VALUES
  (1, 1, 'S', 'S', '小号'), (2, 1, 'M', 'M', '中号'), (3, 1, 'L', 'L', '大号'), (4, 1, 'XL', 'XL', '加大号'),
  (5, 1, 'XXL', 'XXL', '特大号'),
  (6, 2, '165', '165/88A', '身高165 胸围88'), (7, 2, '170', '170/92A', '身高170 胸围92'),
  (8, 2, '175', '175/96A', '身高175 胸围96'), (9, 2, '180', '180/100A', '身高180 胸围100'),
  (10, 2, '185', '185/104A', '身高185 胸围104'),
  (11, 3, '155', '155/80A', '身高155 胸围80'), (12, 3, '160', '160/84A', '身高160 胸围84'),
  (13, 3, '165', '165/88A', '身高165 胸围88'), (14, 3, '170', '170/92A', '身高170 胸围92'),
  (15, 4, '90', '90cm', '1-2岁'), (16, 4, '100', '100cm', '3-4岁'), (17, 4, '110', '110cm', '4-5岁'),
  (18, 4, '120', '120cm', '6-7岁'), (19, 4, '130', '130cm', '8-9岁'), (20, 4, '140', '140cm', '10-11岁'),
  (21, 5, '28', '28码', '腰围2尺1'), (22, 5, '29', '29码', '腰围2尺2'), (23, 5, '30', '30码', '腰围2尺3'),
  (24, 5, '31', '31码', '腰围2尺4'), (25, 5, '32', '32码', '腰围2尺5'), (26, 5, '34', '34码', '腰围2尺6'),
  (27, 6, 'F', '均码', '不分尺码')
  ON CONFLICT DO NOTHING;

INSERT INTO PROD_MTT(MTT_TYPE_ID, MTT_TYPE_NUM, MTT_TYPE_NAME, STATUS, REMARKS) VALUES
  (1, '001', '面料', 'A', '主面料与里料'), (2, '002', '辅料', 'A', '纽扣、拉链、商标等'), (3, '003', '工艺', 'A', '二次加工工艺'),
  (4, '004', '包装材料', 'A', '出货包装'), (5, '005', '后整理', 'A', '成衣后整理工艺'), (6, '006', '里料', 'A', '待补充明细')
  ON CONFLICT DO NOTHING;
INSERT INTO PROD_MTT_DTL(MTT_ID, MTT_TYPE_ID, MTT_NUM, MTT_NAME, STATUS, REMARKS) VALUES
  (1, 1, 'F001', '纯棉平纹布', 'A', '40支'), (2, 1, 'F002', '涤棉混纺布', 'A', '65/35'), (3, 1, 'F003', '牛仔布', 'A', '12盎司'),
  (4, 1, 'F004', '真丝双绉', 'A', ''), (5, 1, 'F005', '羊毛呢', 'A', '80%羊毛'),
  (6, 2, 'A001', '树脂纽扣', 'A', '四眼'), (7, 2, 'A002', '金属拉链', 'A', '5号'), (8, 2, 'A003', '织唛', 'A', ''),
  (9, 2, 'A004', '吊牌', 'A', ''), (10, 2, 'A005', '无纺衬布', 'A', ''),
  (11, 3, 'P001', '印花', 'A', '丝网印'), (12, 3, 'P002', '绣花', 'A', '电脑绣'), (13, 3, 'P003', '水洗', 'A', '酵素洗'),
  (14, 3, 'P004', '压褶', 'A', ''), (15, 3, 'P005', '烫钻', 'A', ''),
  (16, 4, 'B001', '五层瓦楞纸箱', 'A', '60×40×40'), (17, 4, 'B002', 'PE自封胶袋', 'A', ''), (18, 4, 'B003', '塑料衣架', 'A', ''),
  (19, 4, 'B004', '防潮纸', 'A', ''),
  (20, 5, 'H001', '柔软整理', 'A', ''), (21, 5, 'H002', '防水整理', 'A', '三防'), (22, 5, 'H003', '抗皱整理', 'A', '免烫')
  ON CONFLICT DO NOTHING;

INSERT INTO SPEC_SCP(SPEC_SCP_ID, SPEC_SCP_NAME, SPEC_TYPE_ID, DFLT_SPEC_ID) VALUES
  (1, '男装上衣', 2, 8), (2, '女装上衣', 3, 12), (3, '国际尺码常规', 1, 2), (4, '童装全码', 4, 17), (5, '男裤腰围', 5, 23)
  ON CONFLICT DO NOTHING;
INSERT INTO SPEC_SCP_DTL(SPEC_SCP_DTL_ID, SPEC_SCP_ID, SPEC_ID) VALUES
  (1, 1, 6), (2, 1, 7), (3, 1, 8), (4, 1, 9), (5, 1, 10),
  (6, 2, 11), (7, 2, 12), (8, 2, 13), (9, 2, 14),
  (10, 3, 1), (11, 3, 2), (12, 3, 3), (13, 3, 4),
  (14, 4, 15), (15, 4, 16), (16, 4, 17), (17, 4, 18), (18, 4, 19), (19, 4, 20),
  (20, 5, 21), (21, 5, 22), (22, 5, 23), (23, 5, 24), (24, 5, 25), (25, 5, 26)
  ON CONFLICT DO NOTHING;

-- SAT_ID 0 is the reserved table for custom assortments.
INSERT INTO SAT(SAT_ID, SAT_NUM, SAT_NAME, SAT_TYPE, TTL_QTY, REMARKS) VALUES
  (0, '000', '自定义配码', '01', 0, '系统保留'),
  (1, 'M01', '男装衬衫标准配码', '02', 9, '165-185 五个号型'),
  (2, 'W01', '女装连衣裙配码', '03', 6, ''),
  (3, 'I01', '国际尺码T恤配码', '01', 11, 'S-XXL'),
  (4, 'C01', '童装配码', '04', 8, '90-130'),
  (5, 'S01', '男装套装配码', '02', 14, '上衣按号型，裤装按腰围')
  ON CONFLICT DO NOTHING;
INSERT INTO SAT_DTL(SAT_DTL_ID, SAT_ID, SPEC_ID, SPEC_TYPE_ID, QTY) VALUES
  (1, 1, 6, 2, 1), (2, 1, 7, 2, 2), (3, 1, 8, 2, 3), (4, 1, 9, 2, 2), (5, 1, 10, 2, 1),
  (6, 2, 11, 3, 1), (7, 2, 12, 3, 2), (8, 2, 13, 3, 2), (9, 2, 14, 3, 1),
  (10, 3, 1, 1, 2), (11, 3, 2, 1, 3), (12, 3, 3, 1, 3), (13, 3, 4, 1, 2), (14, 3, 5, 1, 1),
  (15, 4, 15, 4, 1), (16, 4, 16, 4, 2), (17, 4, 17, 4, 2), (18, 4, 18, 4, 2), (19, 4, 19, 4, 1),
  (20, 5, 7, 2, 2), (21, 5, 8, 2, 3), (22, 5, 9, 2, 2), (23, 5, 22, 5, 2), (24, 5, 23, 5, 3), (25, 5, 24, 5, 2)
  ON CONFLICT DO NOTHING;

INSERT INTO SYS_UNIT(UNIT_ID, UNIT_NUM, UNIT_NAME, UNIT_TYPE, PARENT_UNIT_ID, SAT_ID) VALUES
  (1, 'HQ', '雅轩服饰集团有限公司', 'COMPANY', NULL, NULL),
  (2, 'AG001', '华东区域代理（上海）', 'AGENT', 1, 1),
  (3, 'AG002', '华南区域代理（广州）', 'AGENT', 1, 3),
  (4, 'VD001', '宁波华美纺织有限公司', 'VENDER', 1, NULL),
  (5, 'VD002', '广州宏达辅料行', 'VENDER', 1, NULL),
  (6, 'SH001', '上海南京路旗舰店', 'SHOP', 2, 1),
  (7, 'SH002', '杭州银泰专柜', 'SHOP', 2, 2),
  (8, 'SH003', '广州天河城店', 'SHOP', 3, 3),
  (9, 'WH001', '上海嘉定中心仓', 'WAREHOUSE', 1, NULL),
  (10, 'WH002', '广州白云仓', 'WAREHOUSE', 3, NULL),
  (11, 'MF001', '东莞雅轩制衣厂', 'MANUFACTURER', 1, NULL),
  (12, 'MF002', '苏州锦绣服装加工厂', 'MANUFACTURER', 1, NULL)
  ON CONFLICT DO NOTHING;
INSERT INTO SYS_PRSNL(PRSNL_ID, PRSNL_NUM, FULL_NAME, PRSNL_TYPE, UNIT_ID) VALUES
  (1, 'P0001', '张伟', 'USER', 1), (2, 'P0002', '王芳', 'USER', 1), (3, 'P0003', '李娜', 'USER', 2),
  (4, 'P0004', '刘洋', 'USER', 3), (5, 'P0005', '陈静', 'USER', 6), (6, 'P0006', '杨磊', 'STAFF', 9),
  (7, 'P0007', '赵敏', 'USER', 8), (8, 'P0008', '黄海涛', 'STAFF', 11)
  ON CONFLICT DO NOTHING;

INSERT INTO UB_CTRL(UB_CTRL_ID, UNIT_ID, BRAND) VALUES
  (1, 2, 'YX'), (2, 2, 'QF'), (3, 3, 'YX'), (4, 3, 'TL'), (5, 4, 'YX'), (6, 5, 'QF')
  ON CONFLICT DO NOTHING;
INSERT INTO PB_CTRL(PB_CTRL_ID, PRSNL_ID, BRAND) VALUES
  (1, 1, 'YX'), (2, 2, 'QF'), (3, 3, 'YX'), (4, 4, 'TL'), (5, 7, 'MJ')
  ON CONFLICT DO NOTHING;

-- CV_RATE in millionths.
INSERT INTO UOM_CT(UOM_CT_ID, FROM_UOM, TO_UOM, CV_RATE) VALUES
  (1, 'DOZ', 'PCS', 12000000), (2, 'BOX', 'DOZ', 4000000), (3, 'BOX', 'PCS', 48000000),
  (4, 'SET', 'PCS', 2000000), (5, 'PCS', 'DOZ', 83333), (6, 'PR', 'PCS', 2000000)
  ON CONFLICT DO NOTHING;
)SQL";

}  // namespace

// What a second load does depends on the conflict clause. With DO NOTHING, a row whose key is
// already taken is skipped, so edits made to demo rows since the first load stay. SYS_PARAM is the
// exception: its two parameters are overwritten, so a default spec number changed to L goes back
// to M. The script uses class names such as Class_Brand and unit types such as AGENT but inserts
// nothing into SYS_CODE_CLASS or SYS_UNIT_TYPE, so the tables, and whatever rows those two need,
// have to be there first.
void LoadDemoData(Database& db) {
    // The script goes to the database as it stands, without the conversion ToStored does for a
    // save, so its values must already be in stored form. A dozen of 12 pieces is written as
    // 12000000, and the way back, 1/12, as 83333, which reads as 0.083333. Color 4 is 3018952, or
    // 0x2E10C8: blue 2E, green 10, red C8. A row added to the script has to follow the same forms,
    // since ToStored's checks of length and range do not run either.
    db.Exec(kDemo);
    // The script sets its ids itself, up to 27 in PROD_SPEC for example, so the database did not
    // hand them out. SyncIds therefore follows the inserts, as it does at the end of CopyDatabase;
    // called before them, it would not see the new ids. It also runs on a repeated load, when the
    // inserts may have added nothing.
    db.SyncIds();
}

}  // namespace zo::server
