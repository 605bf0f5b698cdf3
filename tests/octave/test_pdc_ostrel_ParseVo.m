% The netlist-import MEX function built against Octave's API: the fixture
% netlist imported with the results of the in-process run, the usage and
% not-found texts, and the files written beside the netlist and in Path.
here = fileparts(mfilename('fullpath'));
build = fileparts(fileparts(which('pdc_ostrel_ParseVo')));
map = fullfile(build, 'ketrel', 'KetrelCMap.xml');
assert(exist(map, 'file') == 2, ['no cell-name map at ' map]);
work = tempname();
mkdir(work);
confirm_recursive_rmdir(false);
cleanup = onCleanup(@() rmdir(work, 's'));
vo = fullfile(work, 'three.vo');
copyfile(fullfile(here, '..', 'ketrel', 'parser', 'data', 'parsevo_three.vo'), vo);

[ft, in_types, out_types, top] = pdc_ostrel_ParseVo(vo, map, work, 'fsb', '-', 'lib', 'false', 'true');
assert(strcmp(ft, '1 0 0'), ['Feedthrough_data: ' ft]);
assert(strcmp(in_types, 'f s b'), ['input_types: ' in_types]);
assert(strcmp(out_types, 's s'), ['output_types: ' out_types]);
assert(strcmp(top, 'three'), ['top_level_name: ' top]);
assert(exist([vo '.simdb'], 'file') == 2, 'no SimDB file');
assert(exist(fullfile(work, 'three_import.entityimport'), 'file') == 2, 'no entity-import file');

% Without the analysis every input reads 0; "True" is not true.
[ft, ~, ~, ~] = pdc_ostrel_ParseVo(vo, map, work, '-', '-', '', 'TRUE', 'True');
assert(strcmp(ft, '0 0 0'), ['Feedthrough_data without the analysis: ' ft]);

usage = sprintf([' pdc_ostrel_ParseVo\n\n' ...
  'Usage: [Feedthrough_data input_types output_types top_level_name] = pdc_ostrel_ParseVo(VO XML Path ' ...
  'input_types output_types ostrel_library is_vastcore calculate_feedthrough)\n\n' ...
  '\tVO = Fabrix Suite KetrelC .vo Verilog output\n' ...
  '\tXML = KetrelCMap.xml for Verilog->KetrelC name translation\n' ...
  '\tPath = path to folder where output files should be placed\n' ...
  '\tinput_types string e.g  ''bssfu'' <if ''-'', ignored>\n' ...
  '\toutput_types string <if ''-'', ignored>\n' ...
  '\tostrel_library path e.g. q:\\fabrix\\lib\n' ...
  '\tis vastcore <''true'' if it is>\n' ...
  '\tperform feedthrough analysis - if true, will try to identify feedthrough paths\n']);
printed = evalc('pdc_ostrel_ParseVo(''a'', ''b'', ''c'', ''d'', ''e'', ''f'', ''g'')');
assert(strcmp(printed, usage), ['usage text: ' printed]);

missing = fullfile(work, 'missing.vo');
printed = evalc(['try; [a, b, c, d] = pdc_ostrel_ParseVo(''' missing ''', ''' map ''', ''' work ...
                 ''', ''-'', ''-'', '''', ''true'', ''true''); catch; end']);
assert(strcmp(printed, [' Couldn''t find the specified file, ' missing '!' char(10)]), ['not-found text: ' printed]);
assert(exist([missing '.simdb'], 'file') == 0, 'a SimDB file for a missing netlist');
% The notice ends its line: what follows it (the error's identifier, shown
% here as the console would show it) starts a line of its own.
printed = evalc(['try; [a, b, c, d] = pdc_ostrel_ParseVo(''' missing ''', ''' map ''', ''' work ...
                 ''', ''-'', ''-'', '''', ''true'', ''true''); catch err; disp(err.identifier); end']);
assert(strcmp(printed, [' Couldn''t find the specified file, ' missing '!' char(10) ...
                        'pdc_ostrel_ParseVo:notFound' char(10)]), ['not-found text and identifier: ' printed]);

% Every failure is an error with an identifier and the reason (Octave puts
% the function's name in front of the message); the text the call prints
% before it is returned.
function printed = check_failure(vo, map, path, id, reason)
  e = [];
  printed = evalc(['try, [a, b, c, d] = pdc_ostrel_ParseVo(vo, map, path, "-", "-", "", "false", "true"); ' ...
                   'catch err, e = err; end']);
  assert(~isempty(e), [vo ': no error']);
  assert(strcmp(e.identifier, ['pdc_ostrel_ParseVo:' id]), [vo ': identifier ' e.identifier]);
  assert(strcmp(e.message, ['pdc_ostrel_ParseVo: ' reason]), [vo ': message ' e.message]);
end
function path = write_file(folder, name, text)
  path = fullfile(folder, name);
  fid = fopen(path, 'w');
  fwrite(fid, text);
  fclose(fid);
end
good = sprintf("module good (a, q);\ninput a;\noutput q;\nassign q = a;\nendmodule\n");
check_failure(missing, map, work, 'notFound', sprintf("netlist file '%s' not found", missing));
folder = fullfile(work, 'folder.vo');
mkdir(folder);
check_failure(folder, map, work, 'notText', sprintf("netlist '%s' is a folder, not a text file", folder));
binary = write_file(work, 'binary.vo', ["module m (a);" char([10 0 127]) "ELF"]);
check_failure(binary, map, work, 'notText', ...
              sprintf("netlist file '%s' is not a text file (a NUL byte at byte 14)", binary));
bad = write_file(work, 'bad.vo', sprintf("module bad (a);\ninput a\nendmodule\n"));
check_failure(bad, map, work, 'parseError', ...
              sprintf("parse error at line 3 of '%s': Expected a semicolon / end of statement", bad));
undriven = write_file(work, 'undriven.vo', ...
                      sprintf("module u (a, q);\ninput a;\noutput q;\nwire y;\nassign q = y;\nendmodule\n"));
check_failure(undriven, map, work, 'parseError', ...
              sprintf("parse error at line 5 of '%s': Wire 'y' is read but nothing drives it", undriven));
nomap = write_file(work, 'nomap.vo', good);
absent = fullfile(work, 'absent.xml');
check_failure(nomap, absent, work, 'mapNotRead', sprintf("cell-name map '%s' cannot be read", absent));
% A ROM whose initialisation file is missing: the parse works, the build of
% its database does not (the model libraries from the build tree).
setenv('FABRIX_ROOTDIR_OVERRIDE', fullfile(build, 'vexl'));
rom = write_file(work, 'rom.vo', sprintf(['module rom (clk, x, q);\ninput clk;\ninput [2:0] x;\noutput [7:0] q;\n' ...
  'wire [7:0] w;\npdcsyncram r (.clock0(clk), .address_a(x), .q_a(w));\n' ...
  'defparam r.operation_mode = "ROM", r.init_file = "absent.hex", r.width_a = 8, r.widthad_a = 3, r.numwords_a = 8;\n' ...
  'assign q = w;\nendmodule\n']));
printed = check_failure(rom, map, work, 'buildFailed', ...
                        sprintf("the database '%s.simdb' of netlist file '%s' does not build into a simulator (see the messages above)", ...
                                rom, rom));
assert(~isempty(strfind(printed, "Could not find ROM initialization file 'absent.hex'")), ['rom: ' printed]);
unsetenv('FABRIX_ROOTDIR_OVERRIDE');
nowhere = fullfile(work, 'no', 'such');
check_failure(nomap, map, nowhere, 'notWritable', ...
              sprintf("the entity-import file '%s/good_import.entityimport' cannot be written", nowhere));
% A folder that takes neither the working copy nor the database (folders in
% their places): the copy goes to the temporary folder and the parse works,
% the database cannot be written.
blocked = write_file(work, 'blocked.vo', good);
mkdir([blocked 'dctr.vo']);
mkdir([blocked '.simdb.part']);
printed = check_failure(blocked, map, work, 'notWritable', ...
                        sprintf("the folder of netlist file '%s' takes no new file: its database '%s.simdb' cannot be written", ...
                                blocked, blocked));
assert(strcmp(printed, sprintf("Ostrel Fatal Error: blocked: SimDB Save Error: Unable to open/write netlist DB file.\n")), ...
       ['blocked: ' printed]);
assert(exist([blocked '.simdb'], 'file') == 0, 'a SimDB file for a blocked folder');
% Design outputs read back, by a cell and by another output, import like any
% other netlist; a design input that is assigned is refused with its line; a
% build that posts an internal error fails the import.
readback = write_file(work, 'read_back.vo', ...
  ["module read_back (a, d, clk, o1, o2, par, q);\ninput [3:0] a;\ninput d;\ninput clk;\n" ...
   "output [3:0] o1;\noutput [3:0] o2;\noutput par;\noutput q;\nwire w;\nwire p;\n" ...
   "ket_dffe r (.clock(clk), .datain(d), .ena(1'b1), .dataout(w));\n" ...
   "ket_xor x (.datain({o2[3:1], o1}), .dataout(p));\ndefparam x.width_datain = 7;\n" ...
   "assign o2 = ~o1, par = p, q = w, o1 = a;\nendmodule\n"]);
[ft, in_types, out_types, top] = pdc_ostrel_ParseVo(readback, map, work, '-', '-', '', 'false', 'true');
assert(strcmp(ft, '0 1'), ['read_back Feedthrough_data: ' ft]);
assert(strcmp(in_types, 's b'), ['read_back input_types: ' in_types]);
assert(strcmp(out_types, 's s b b'), ['read_back output_types: ' out_types]);
assert(strcmp(top, 'read_back'), ['read_back top_level_name: ' top]);
assigned = write_file(work, 'input_assigned.vo', ...
  "module input_assigned (a, p, q);\ninput a;\noutput p;\noutput q;\nassign p = a, q = a;\nassign a = q;\nendmodule\n");
check_failure(assigned, map, work, 'parseError', ...
              sprintf("parse error at line 6 of '%s': Unable to find design output 'a' specified in assign block", assigned));
wide = write_file(work, 'wide_or.vo', ...
  ["module wide_or (a, y);\ninput [39:0] a;\noutput y;\nwire w;\nket_or g (.datain(a), .dataout(w));\n" ...
   "defparam g.width = 40;\nassign y = w;\nendmodule\n"]);
printed = check_failure(wide, map, work, 'buildFailed', ...
                        sprintf("the database '%s.simdb' of netlist file '%s' does not build into a simulator (see the messages above)", ...
                                wide, wide));
assert(strcmp(printed, ' A Ostrel Internal Error has occurred. Please contact Pendric technical support for assistance.'), ...
       ['wide_or: ' printed]);
disp('pdc_ostrel_ParseVo: all checks passed');
