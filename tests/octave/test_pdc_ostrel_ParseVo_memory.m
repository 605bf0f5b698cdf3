% The netlist-import MEX function out of memory in GNU Octave: a long
% generated chain imported by a second octave-cli whose address space is
% bounded (ulimit -v) at what this one holds plus 64 MB, far below what the
% import needs. The call must end in the error pdc_ostrel_ParseVo:outOfMemory
% (and Octave go on to print it), and leave no part of a file beside the
% netlist or in Path.
build = fileparts(fileparts(which('pdc_ostrel_ParseVo')));
map = fullfile(build, 'ketrel', 'KetrelCMap.xml');
assert(exist(map, 'file') == 2, ['no cell-name map at ' map]);
work = tempname();
mkdir(work);
confirm_recursive_rmdir(false);
cleanup = onCleanup(@() rmdir(work, 's'));

% A chain of one-input AND gates of inverted inputs: w1 = ~a, w(k) = ~w(k-1).
function write_chain(path, cells)
  fid = fopen(path, 'w');
  fprintf(fid, 'module chain (a, q);\ninput a;\noutput q;\n');
  fprintf(fid, 'wire w%d;\n', 1:cells);
  fprintf(fid, 'ket_and g1 (.datain(~a), .dataout(w1));\ndefparam g1.width_datain = 1;\n');
  k = 2:cells;
  fprintf(fid, 'ket_and g%d (.datain(~w%d), .dataout(w%d));\ndefparam g%d.width_datain = 1;\n', ...
          [k; k - 1; k; k]);
  fprintf(fid, 'assign q = w%d;\nendmodule\n', cells);
  fclose(fid);
end

% The import works in this process (which so holds the MEX function and what
% it loads, as the bounded one will).
small = fullfile(work, 'small.vo');
write_chain(small, 10);
[ft, ~, ~, top] = pdc_ostrel_ParseVo(small, map, work, '-', '-', '', 'false', 'true');
assert(strcmp(top, 'chain') && strcmp(ft, '0'), ['small chain: ' ft ' ' top]);
delete([small '.simdb']);
delete(fullfile(work, 'chain_import.entityimport'));

long = fullfile(work, 'long.vo');
write_chain(long, 300000);
status = fileread('/proc/self/status');
held = str2double(regexp(status, 'VmSize:\s*(\d+) kB', 'tokens', 'once'){1});
limit = round(held + 64 * 1024);
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
code = sprintf(['try, [f, i, o, t] = pdc_ostrel_ParseVo(''%s'', ''%s'', ''%s'', ''-'', ''-'', '''', ''false'', ''true''); ' ...
                'disp(''imported''); catch e, printf(''identifier=%%s\\nmessage=%%s\\n'', e.identifier, e.message); end'], ...
               long, map, work);
command = sprintf('ulimit -v %d; "%s" --norc --quiet --no-window-system --path "%s" --eval "%s" 2>&1', ...
                  limit, octave, fileparts(which('pdc_ostrel_ParseVo')), code);
[code_status, output] = system(command);
assert(code_status == 0, sprintf('the bounded octave-cli ended with %d:\n%s', code_status, output));
assert(~isempty(strfind(output, 'identifier=pdc_ostrel_ParseVo:outOfMemory')), ['bounded import: ' output]);
assert(~isempty(strfind(output, sprintf("message=pdc_ostrel_ParseVo: the import of netlist file '%s' ran out of memory while ", long))), ...
       ['bounded import: ' output]);
left = dir(work);
names = setdiff({left.name}, {'.', '..', 'small.vo', 'long.vo'});
assert(isempty(names), ['files left: ' strjoin(names, ' ')]);
disp('pdc_ostrel_ParseVo out of memory: all checks passed');
