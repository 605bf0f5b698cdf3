% parsevo_case(name): one case of the netlist-import MEX function built
% against Octave's API, in a scratch folder of its own; an assertion that
% fails ends it in an error. test_pdc_ostrel_ParseVo.m runs each case in an
% Octave process of its own (parsevo_case() answers their names).
function names = parsevo_case(name)
  cases = {'import', 'usage', 'not_found', 'not_text', 'parse_errors', 'map_not_read', 'build_failed', ...
           'not_writable', 'read_back', 'input_assigned', 'driven_twice', 'names_twice'};
  if nargin == 0
    names = cases;
    return;
  end
  assert(any(strcmp(name, cases)), ['no case ' name]);
  here = fileparts(mfilename('fullpath'));
  build = fileparts(fileparts(which('pdc_ostrel_ParseVo')));
  map = fullfile(build, 'ketrel', 'KetrelCMap.xml');
  assert(exist(map, 'file') == 2, ['no cell-name map at ' map]);
  work = tempname();
  mkdir(work);
  confirm_recursive_rmdir(false);
  cleanup = onCleanup(@() rmdir(work, 's'));
  good = sprintf("module good (a, q);\ninput a;\noutput q;\nassign q = a;\nendmodule\n");
  switch name
    case 'import'
      % The fixture netlist imported with the results of the in-process
      % run, and the files written beside the netlist and in Path.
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
    case 'usage'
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
    case 'not_found'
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
      check_failure(missing, map, work, 'notFound', sprintf("netlist file '%s' not found", missing));
    case 'not_text'
      folder = fullfile(work, 'folder.vo');
      mkdir(folder);
      check_failure(folder, map, work, 'notText', sprintf("netlist '%s' is a folder, not a text file", folder));
      binary = write_file(work, 'binary.vo', ["module m (a);" char([10 0 127]) "ELF"]);
      check_failure(binary, map, work, 'notText', ...
                    sprintf("netlist file '%s' is not a text file (a NUL byte at byte 14)", binary));
    case 'parse_errors'
      bad = write_file(work, 'bad.vo', sprintf("module bad (a);\ninput a\nendmodule\n"));
      check_failure(bad, map, work, 'parseError', ...
                    sprintf("parse error at line 3 of '%s': Expected a semicolon / end of statement", bad));
      undriven = write_file(work, 'undriven.vo', ...
                            sprintf("module u (a, q);\ninput a;\noutput q;\nwire y;\nassign q = y;\nendmodule\n"));
      check_failure(undriven, map, work, 'parseError', ...
                    sprintf("parse error at line 5 of '%s': Wire 'y' is read but nothing drives it", undriven));
      % An empty netlist's error names no line.
      empty = write_file(work, 'empty.vo', '');
      check_failure(empty, map, work, 'parseError', ...
                    sprintf("parse error in '%s': No 'module' keyword found in design", empty));
    case 'map_not_read'
      nomap = write_file(work, 'nomap.vo', good);
      absent = fullfile(work, 'absent.xml');
      check_failure(nomap, absent, work, 'mapNotRead', sprintf("cell-name map '%s' cannot be read", absent));
    case 'build_failed'
      % A ROM whose initialisation file is missing: the parse works, the
      % build of its database does not (the model libraries from the build
      % tree).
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
      % A build that posts an internal error fails the import.
      wide = write_file(work, 'wide_or.vo', ...
        ["module wide_or (a, y);\ninput [39:0] a;\noutput y;\nwire w;\nket_or g (.datain(a), .dataout(w));\n" ...
         "defparam g.width = 40;\nassign y = w;\nendmodule\n"]);
      printed = check_failure(wide, map, work, 'buildFailed', ...
                              sprintf("the database '%s.simdb' of netlist file '%s' does not build into a simulator (see the messages above)", ...
                                      wide, wide));
      assert(strcmp(printed, ' A Ostrel Internal Error has occurred. Please contact Pendric technical support for assistance.'), ...
             ['wide_or: ' printed]);
    case 'not_writable'
      nomap = write_file(work, 'nomap.vo', good);
      nowhere = fullfile(work, 'no', 'such');
      check_failure(nomap, map, nowhere, 'notWritable', ...
                    sprintf("the entity-import file '%s/good_import.entityimport' cannot be written", nowhere));
      % A folder that takes neither the working copy nor the database
      % (folders in their places): the copy goes to the temporary folder and
      % the parse works, the database cannot be written.
      blocked = write_file(work, 'blocked.vo', good);
      mkdir([blocked 'dctr.vo']);
      mkdir([blocked '.simdb.part']);
      printed = check_failure(blocked, map, work, 'notWritable', ...
                              sprintf("the folder of netlist file '%s' takes no new file: its database '%s.simdb' cannot be written", ...
                                      blocked, blocked));
      assert(strcmp(printed, sprintf("Ostrel Fatal Error: blocked: SimDB Save Error: Unable to open/write netlist DB file.\n")), ...
             ['blocked: ' printed]);
      assert(exist([blocked '.simdb'], 'file') == 0, 'a SimDB file for a blocked folder');
    case 'read_back'
      % Design outputs read back, by a cell and by another output, import
      % like any other netlist.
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
    case 'input_assigned'
      % A design input that is assigned, or driven by a cell, is refused with
      % its line.
      refused = {
        'input_assigned', "assign p = a, q = a;\nassign a = q;\n", 6, "Unable to find design output 'a' specified in assign block"
        'input_assigned_first', "assign a = 1'b1;\nassign p = a, q = ~a;\n", 5, "Unable to find design output 'a' specified in assign block"
        'cell_output_to_input', "wire w;\nket_dffe r (.datain(w),\n  .dataout(a));\n", 7, "Output port connected to name not declared as a wire?"
      };
      check_refused(work, map, refused);
    case 'driven_twice'
      % A design output or a wire with two drivers is refused at the second.
      refused = {
        'output_driven_twice', "assign p = a;\nassign q = a;\nassign p = ~a;\n", 7, "Design output 'p' is driven more than once"
        'wire_driven_twice', "wire w;\nket_dffe r1 (.datain(a), .dataout(w));\nket_dffe r2 (.datain(a),\n  .dataout(w));\nassign p = w, q = w;\n", ...
        8, "Wire 'w' is driven more than once"
      };
      check_refused(work, map, refused);
    case 'names_twice'
      % An instance name, a port of one cell or a wire given twice is refused
      % with its line, and nothing is imported.
      refused = {
        'instance_twice', "wire w;\nwire v;\nket_and g (.datain({a, 1'b0}), .dataout(w));\nket_or g (.datain({a, 1'b0}), .dataout(v));\nassign p = w, q = v;\n", ...
        8, "Instance name 'g' is used more than once"
        'port_twice', "wire w;\nket_dffe r (.datain(a),\n  .datain(1'b0), .dataout(w));\nassign p = w, q = w;\n", 7, ...
        "Port 'datain' of instance 'r' is connected more than once"
        'wire_twice', "wire w;\nwire w;\nassign p = a, q = a;\n", 6, "Wire 'w' is declared more than once"
      };
      check_refused(work, map, refused);
  end
end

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

% Rows {name, body, line, message}: the module "<name> (a, p, q)" with one
% input and two outputs (lines 1 to 4), then the body and "endmodule", is
% refused as a parse error at the line with the message.
function check_refused(work, map, rows)
  for k = 1:size(rows, 1)
    [name, body, line, message] = rows{k, :};
    vo = write_file(work, [name '.vo'], ...
                    sprintf("module %s (a, p, q);\ninput a;\noutput p;\noutput q;\n%sendmodule\n", name, body));
    check_failure(vo, map, work, 'parseError', sprintf("parse error at line %d of '%s': %s", line, vo, message));
    assert(exist([vo '.simdb'], 'file') == 0, [name ': a SimDB file']);
  end
end

function path = write_file(folder, name, text)
  path = fullfile(folder, name);
  fid = fopen(path, 'w');
  fwrite(fid, text);
  fclose(fid);
end
