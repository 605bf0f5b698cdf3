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
copyfile(fullfile(here, '..', 'ketrel_parser', 'data', 'parsevo_three.vo'), vo);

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
assert(strcmp(printed, [' Couldn''t find the specified file, ' missing '!']), ['not-found text: ' printed]);
assert(exist([missing '.simdb'], 'file') == 0, 'a SimDB file for a missing netlist');
disp('pdc_ostrel_ParseVo: all checks passed');
