-- The tables of every chip's code generator database; make_chip_db runs this
-- before the chip's own rows (data/<chip>/<chip>.sql). Columns are read by
-- position.
CREATE TABLE ChipModules (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE ChipExamples (ID INTEGER PRIMARY KEY, ModuleID INTEGER, Example TEXT);
CREATE TABLE ConfigItems (ID INTEGER PRIMARY KEY, ModuleID INTEGER, Name TEXT, DefaultValue TEXT, Kind INTEGER,
                          MaxValue TEXT, GroupName TEXT);
CREATE TABLE TextDetail (ID INTEGER PRIMARY KEY, ConfigItemID INTEGER, ModuleID INTEGER, OptionIndex INTEGER,
                         Text TEXT);
CREATE TABLE ParamDetail (ID INTEGER PRIMARY KEY, ConfigItemID INTEGER, TextDetailID INTEGER, ModuleID INTEGER,
                          Note TEXT, Placeholder TEXT, Value TEXT);
-- Kind: 0 value typed in, 1 one choice of a list, 2 bit list (values OR-ed over its rows).
