
LIBRARY ieee;
LIBRARY work;
USE ieee.std_logic_1164.all;
USE ieee.std_logic_signed.all;
USE ieee.std_logic_arith.all;

ENTITY vgen IS
PORT (
      sysclk : IN STD_LOGIC;
      uc : IN STD_LOGIC_VECTOR (8 DOWNTO 1);
      c : IN STD_LOGIC_VECTOR (8 DOWNTO 1);
      s : IN STD_LOGIC_VECTOR (16 DOWNTO 1);
      us : IN STD_LOGIC_VECTOR (16 DOWNTO 1);
      a : IN STD_LOGIC_VECTOR (32 DOWNTO 1);
      b : IN STD_LOGIC_VECTOR (32 DOWNTO 1);

      y : OUT STD_LOGIC_VECTOR (32 DOWNTO 1);
      w : OUT STD_LOGIC_VECTOR (32 DOWNTO 1);
      v : OUT STD_LOGIC_VECTOR (32 DOWNTO 1);
      x : OUT STD_LOGIC_VECTOR (32 DOWNTO 1);
      k : OUT STD_LOGIC_VECTOR (8 DOWNTO 1);
      m : OUT STD_LOGIC_VECTOR (16 DOWNTO 1)
     );
END vgen;

ARCHITECTURE gen OF vgen IS

  type stype IS ARRAY(1 DOWNTO 1) OF STD_LOGIC_VECTOR (16 DOWNTO 1);
  type atype IS ARRAY(1 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);
  type btype IS ARRAY(1 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);
  type wtype IS ARRAY(2 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);
  type vtype IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);
  type xtype IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);
  type ktype IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (8 DOWNTO 1);
  type mtype IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (16 DOWNTO 1);
  type castx012type IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);

  signal delsff : stype;
  signal delaff : atype;
  signal delbff : btype;
  signal delwff : wtype;
  signal delvff : vtype;
  signal delxff : xtype;
  signal delkff : ktype;
  signal delmff : mtype;
  signal delcastx012ff : castx012type;

  signal ucff : STD_LOGIC_VECTOR (8 DOWNTO 1);
  signal cff : STD_LOGIC_VECTOR (8 DOWNTO 1);
  signal sff : STD_LOGIC_VECTOR (16 DOWNTO 1);
  signal usff : STD_LOGIC_VECTOR (16 DOWNTO 1);
  signal aff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal bff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth001ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth001node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth002ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth003ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth004ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth005ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth006ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth006node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth007ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth007node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth008ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth009ff : STD_LOGIC_VECTOR (16 DOWNTO 1);
  signal castx010ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx010node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx011ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx011node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx012ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx012node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx013ff : STD_LOGIC_VECTOR (16 DOWNTO 1);
  signal castx013node : STD_LOGIC_VECTOR (16 DOWNTO 1);
  signal castx014ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx014node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx015ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx015node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx016ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx016node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx017ff : STD_LOGIC_VECTOR (8 DOWNTO 1);
  signal castx017node : STD_LOGIC_VECTOR (8 DOWNTO 1);

  component mulfx
  GENERIC (unsignedleft : integer := 1;
           unsignedright : integer := 1;
           width : positive := 8
           );
  PORT (
        sysclk : IN STD_LOGIC;
        reset : IN STD_LOGIC;
        aa : IN STD_LOGIC_VECTOR (width DOWNTO 1);
        bb : IN STD_LOGIC_VECTOR (width DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (width DOWNTO 1)
       );
  end component;

  component shlfx
  GENERIC (width : positive := 8);
  PORT (
        sysclk : IN STD_LOGIC;
        reset : IN STD_LOGIC;
        aa : IN STD_LOGIC_VECTOR (width DOWNTO 1);
        bb : IN STD_LOGIC_VECTOR (width DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (width DOWNTO 1)
       );
  end component;

  component shrfx
  GENERIC (unsigned : integer := 0;
           width : positive := 8);
  PORT (
        sysclk : IN STD_LOGIC;
        reset : IN STD_LOGIC;
        aa : IN STD_LOGIC_VECTOR (width DOWNTO 1);
        bb : IN STD_LOGIC_VECTOR (width DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (width DOWNTO 1)
       );
  end component;

  component castctol
  GENERIC (unsigned : STD_LOGIC := '0');
  PORT (
        aa : IN STD_LOGIC_VECTOR (8 DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (32 DOWNTO 1)
       );
  end component;

  component castctos
  GENERIC (unsigned : STD_LOGIC := '0');
  PORT (
        aa : IN STD_LOGIC_VECTOR (8 DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (16 DOWNTO 1)
       );
  end component;

  component caststol
  GENERIC (unsigned : STD_LOGIC := '0');
  PORT (
        aa : IN STD_LOGIC_VECTOR (16 DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (32 DOWNTO 1)
       );
  end component;

  component castltoc
  PORT (
        aa : IN STD_LOGIC_VECTOR (32 DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (8 DOWNTO 1)
       );
  end component;

BEGIN

  paa: PROCESS (sysclk)
  BEGIN

    if (rising_edge(sysclk)) then

      ucff <= uc;
      cff <= c;
      sff <= s;
      usff <= us;
      aff <= a;
      bff <= b;

      delsff(1)(16 DOWNTO 1) <= sff;
      delaff(1)(32 DOWNTO 1) <= aff;
      delbff(1)(32 DOWNTO 1) <= bff;
      delwff(1)(32 DOWNTO 1) <= synth005ff;
      delwff(2)(32 DOWNTO 1) <= delwff(1)(32 DOWNTO 1);
      delvff(1)(32 DOWNTO 1) <= synth006ff;
      delvff(2)(32 DOWNTO 1) <= delvff(1)(32 DOWNTO 1);
      delvff(3)(32 DOWNTO 1) <= delvff(2)(32 DOWNTO 1);
      delxff(1)(32 DOWNTO 1) <= synth007ff;
      delxff(2)(32 DOWNTO 1) <= delxff(1)(32 DOWNTO 1);
      delxff(3)(32 DOWNTO 1) <= delxff(2)(32 DOWNTO 1);
      delkff(1)(8 DOWNTO 1) <= castx017ff;
      delkff(2)(8 DOWNTO 1) <= delkff(1)(8 DOWNTO 1);
      delkff(3)(8 DOWNTO 1) <= delkff(2)(8 DOWNTO 1);
      delmff(1)(16 DOWNTO 1) <= synth009ff;
      delmff(2)(16 DOWNTO 1) <= delmff(1)(16 DOWNTO 1);
      delmff(3)(16 DOWNTO 1) <= delmff(2)(16 DOWNTO 1);
      delcastx012ff(1)(32 DOWNTO 1) <= castx012ff;
      delcastx012ff(2)(32 DOWNTO 1) <= delcastx012ff(1)(32 DOWNTO 1);
      delcastx012ff(3)(32 DOWNTO 1) <= delcastx012ff(2)(32 DOWNTO 1);

      synth001ff <= synth001node;
      synth002ff <= synth001ff + delcastx012ff(3)(32 DOWNTO 1);
      synth003ff <= castx015ff AND delaff(1)(32 DOWNTO 1);
      synth004ff <= castx010ff XOR delbff(1)(32 DOWNTO 1);
      synth005ff <= synth004ff OR synth003ff;
      synth006ff <= synth006node;
      synth007ff <= synth007node;
      synth008ff <= aff - bff;
      synth009ff <= delsff(1)(16 DOWNTO 1) + castx013ff;
      castx010ff <= castx010node;
      castx011ff <= castx011node;
      castx012ff <= castx012node;
      castx013ff <= castx013node;
      castx014ff <= castx014node;
      castx015ff <= castx015node;
      castx016ff <= castx016node;
      castx017ff <= castx017node;

    end if;

  END PROCESS; 

  mul0: mulfx
  GENERIC MAP (unsignedleft=>0,unsignedright=>0,width=>32)
  PORT MAP (sysclk=>sysclk,reset=>'0',
            aa=>delaff(1)(32 DOWNTO 1),
            bb=>castx014ff(32 DOWNTO 1),
            cc=>synth001node(32 DOWNTO 1));
  sftl1: shlfx
  GENERIC MAP (width=>32)
  PORT MAP (sysclk=>sysclk,reset=>'0',aa=>delaff(1)(32 DOWNTO 1),
            bb=>castx011ff(32 DOWNTO 1),
            cc=>synth006node(32 DOWNTO 1));
  sftr2: shrfx
  GENERIC MAP (unsigned=>0,width=>32)
  PORT MAP (sysclk=>sysclk,reset=>'0',
            aa=>delaff(1)(32 DOWNTO 1),
            bb=>castx016ff(32 DOWNTO 1),
            cc=>synth007node(32 DOWNTO 1));
  cast3: castctol
  GENERIC MAP (unsigned=>'1')
  PORT MAP (aa=>ucff(8 DOWNTO 1),
            cc=>castx010node(32 DOWNTO 1));
  cast4: castctol
  GENERIC MAP (unsigned=>'1')
  PORT MAP (aa=>ucff(8 DOWNTO 1),
            cc=>castx011node(32 DOWNTO 1));
  cast5: castctol
  GENERIC MAP (unsigned=>'0')
  PORT MAP (aa=>cff(8 DOWNTO 1),
            cc=>castx012node(32 DOWNTO 1));
  cast6: castctos
  GENERIC MAP (unsigned=>'0')
  PORT MAP (aa=>cff(8 DOWNTO 1),
            cc=>castx013node(16 DOWNTO 1));
  cast7: caststol
  GENERIC MAP (unsigned=>'0')
  PORT MAP (aa=>sff(16 DOWNTO 1),
            cc=>castx014node(32 DOWNTO 1));
  cast8: caststol
  GENERIC MAP (unsigned=>'1')
  PORT MAP (aa=>usff(16 DOWNTO 1),
            cc=>castx015node(32 DOWNTO 1));
  cast9: caststol
  GENERIC MAP (unsigned=>'1')
  PORT MAP (aa=>usff(16 DOWNTO 1),
            cc=>castx016node(32 DOWNTO 1));
  cast10: castltoc
  PORT MAP (aa=>synth008ff(32 DOWNTO 1),
            cc=>castx017node(8 DOWNTO 1));

 y <= synth002ff;
 w <= delwff(2)(32 DOWNTO 1);
 v <= delvff(3)(32 DOWNTO 1);
 x <= delxff(3)(32 DOWNTO 1);
 k <= delkff(3)(8 DOWNTO 1);
 m <= delmff(3)(16 DOWNTO 1);

END gen;

